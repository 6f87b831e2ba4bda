// The synchronised settings text from the store. The settings the client takes from it (true/false,
// numbers, texts under plain names) are written back the way the client sends its own, and that text
// must read back to the same values.

#include "settings/settingsscript.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QVariantMap>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QVariantMap values;
    QString error;
    if (!SettingsScript::parse(text, &values, &error))
        return 0;
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    SettingsScript::Fields fields;
    QVariantMap kept;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int type = it.value().userType();
        if (!name.match(it.key()).hasMatch() ||
            (type != QMetaType::Bool && type != QMetaType::Int && type != QMetaType::QString))
            continue;
        // What the client keeps of a text: a UTF-16 string that survives UTF-8 (no lone surrogates).
        if (type == QMetaType::QString &&
            QString::fromUtf8(it.value().toString().toUtf8()) != it.value().toString())
            continue;
        fields.append({it.key().toUtf8(), it.value()});
        kept.insert(it.key(), it.value());
    }
    const QByteArray written = SettingsScript::write(fields);
    QVariantMap again;
    if (!SettingsScript::parse(written, &again, &error) || again != kept)
        std::abort();
    return 0;
}
