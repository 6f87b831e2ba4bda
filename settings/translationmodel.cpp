/*
 * Lists the interface languages for which translation catalogues are installed, and names each one
 * for display. The constructors scan the given folders for catalogue files named after the
 * application and take a code from each file name. They add English when no catalogue supplied it
 * and give every code its display name from languageName, behind a first Auto row with an empty
 * code. offers and indexOfLocale look rows up by code; offers builds a new model, scanning the
 * default folders again, on each call.
 */
#include "settings/translationmodel.h"

#include "app/installedfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The languages the client has catalogues for: each one's name in itself, and its English name,
// which reaches the catalogues.
struct KnownLanguage
{
    const char *code;
    const char *ownName;
    const char *englishName;
};
const KnownLanguage KnownLanguages[] = {{"en", "English", QT_TRANSLATE_NOOP("TranslationModel", "English")},
                                        {"ru", "Русский", QT_TRANSLATE_NOOP("TranslationModel", "Russian")}};

} // namespace

QString TranslationModel::languageName(const QString &code)
{
    // Its own name first, so that a reader who switched by mistake finds their language; then, where
    // that differs, its name in the interface's language.
    QString own;
    QString translated;
    // Known languages match by code or by the English name QLocale gives the code, so ru_RU also
    // finds Русский. Other codes take QLocale's native name with its first letter raised. With an
    // English interface, ru gives "Русский (Russian)", and en gives just "English" because the two
    // names are the same.
    const QLocale locale(code);
    const QByteArray english = QLocale::languageToString(locale.language()).toUtf8();
    for (const KnownLanguage &known : KnownLanguages) {
        if (code == QLatin1String(known.code) || english == known.englishName) {
            own = QString::fromUtf8(known.ownName);
            translated = tr(known.englishName);
        }
    }
    if (own.isEmpty()) {
        own = locale.nativeLanguageName();
        if (!own.isEmpty())
            own[0] = own.at(0).toUpper();
        translated = QString::fromUtf8(english);
    }
    if (own.isEmpty())
        return translated;
    if (translated.isEmpty() || translated.compare(own, Qt::CaseInsensitive) == 0)
        return own;
    return QStringLiteral("%1 (%2)").arg(own, translated);
}

TranslationModel::TranslationModel(QObject *parent)
    : TranslationModel(InstalledFiles::catalogueFolders(), parent)
{
}

TranslationModel::TranslationModel(const QString &folder, QObject *parent)
    : TranslationModel(QStringList{folder}, parent)
{
}

TranslationModel::TranslationModel(const QStringList &folders, QObject *parent) : QAbstractTableModel(parent)
{
    m_languages.append({tr("Auto"), QString()});

    QStringList codes;
    for (const QString &folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(
            {QCoreApplication::applicationName() + QStringLiteral("_*.qm")}, QDir::Files, QDir::NoSort);
        for (const QFileInfo &file : files) {
            // The code is the last two characters of the file name without its last suffix:
            // <application name>_ru.qm gives ru.
            const QString code = file.completeBaseName().right(2);
            if (!codes.contains(code))
                codes.append(code);
        }
    }
    if (!codes.contains(QStringLiteral("en")))
        codes.append(QStringLiteral("en"));
    for (const QString &code : codes)
        m_languages.append({languageName(code), code});
}

bool TranslationModel::isLanguageCode(const QString &text)
{
    // Anchored, so the whole text must match: ru, rus and pt_BR pass, while RU, ru-RU and ru_ru do
    // not. The expression is compiled once, on the first call.
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z]{2,3}(_[A-Z]{2})?")));
    return shape.match(text).hasMatch();
}

bool TranslationModel::offers(const QString &locale)
{
    // Row 0 is Auto with an empty code, so a found language is a row after it; an empty locale is
    // accepted directly.
    return locale.isEmpty() || TranslationModel().indexOfLocale(locale) > 0;
}

int TranslationModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_languages.size();
}

int TranslationModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TranslationModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_languages.size())
        return QVariant();
    const LanguageEntry &entry = m_languages.at(index.row());
    if (index.column() == 0)
        return entry.displayName;
    if (index.column() == 1)
        return entry.locale;
    return QVariant();
}

int TranslationModel::indexOfLocale(const QString &locale) const
{
    for (int row = 0; row < m_languages.size(); ++row) {
        if (m_languages.at(row).locale == locale)
            return row;
    }
    return -1;
}
