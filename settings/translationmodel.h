#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The interface languages the installation offers: "Auto" (follow the system), then one entry per
// catalogue <application name>_<code>.qm next to the executable or in the installed catalogue folder,
// and English, the texts' own language, always. Column 0 is the language's name, column 1 its two-letter code
// (empty for Auto).
class TranslationModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct LanguageEntry
    {
        QString displayName;
        QString locale;
    };

    explicit TranslationModel(QObject *parent = nullptr);
    // Looks for the catalogues in folder instead of the application's folder.
    TranslationModel(const QString &folder, QObject *parent);
    // Looks in each of folders, in order; a code found twice is listed once.
    TranslationModel(const QStringList &folders, QObject *parent);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The first row whose code is locale ("" finds Auto), or -1.
    int indexOfLocale(const QString &locale) const;
    // The name a language is listed by: its own name ("Русский"), followed by its name in the interface
    // language where that differs ("Русский (Russian)").
    static QString languageName(const QString &code);
    // Whether the installation offers the interface language (an empty one is "Auto").
    static bool offers(const QString &locale);
    // Whether text has the shape of a language code: two or three lower-case letters, optionally
    // followed by "_" and a two-letter upper-case region ("ru", "pt_BR").
    static bool isLanguageCode(const QString &text);

private:
    QList<LanguageEntry> m_languages;
};
