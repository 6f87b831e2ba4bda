/*
 * Turns a settings object literal into a QVariantMap and writes fields and values back in the same
 * notation. parse first checks that the bytes are UTF-8 throughout, then hands the decoded text to
 * Parser. Parser is a recursive-descent reader that moves one cursor, m_pos, through the text and
 * keeps only the first failure with its offset. parseValue picks a branch from the next character,
 * and arrays and objects call it again one level deeper. writeValue recurses over lists and maps
 * the same way, and escaped keeps written strings readable by parseString.
 */
#include "settings/settingsscript.h"

#include <QString>
#include <QTextCodec>

#include <limits>

namespace SettingsScript {

namespace {

// Nesting beyond this is not a settings text; the limit keeps the recursion bounded.
constexpr int MaxDepth = 32;

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\'') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

class Parser
{
public:
    explicit Parser(const QString &text) : m_text(text) {}

    // The top level must be an object, so a bare 5 or 'x' fails here. Only white space may follow
    // its closing brace: {a:1} x fails at offset 6 with "unexpected text after the object".
    bool parseDocument(QVariantMap *result)
    {
        skipSpace();
        QVariant value;
        if (!peekIs(QLatin1Char('{')))
            return fail(QStringLiteral("the text is not an object"));
        if (!parseValue(&value, 0))
            return false;
        skipSpace();
        if (m_pos != m_text.size())
            return fail(QStringLiteral("unexpected text after the object"));
        *result = value.toMap();
        return true;
    }

    QString error() const { return m_error; }

private:
    // Only the first reason is kept, with m_pos at that moment as its offset, so a later call
    // cannot replace it; it returns false so that callers can return its result directly.
    bool fail(const QString &reason)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at offset %2").arg(reason).arg(m_pos);
        return false;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    bool peekIs(QChar c) const { return !atEnd() && m_text.at(m_pos) == c; }

    void skipSpace()
    {
        while (!atEnd() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    // Digits are allowed only after the first character (see identifier()), so a1 is a key but 1a
    // gives "expected a property name".
    static bool isIdentifierStart(QChar c)
    {
        return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$');
    }

    // depth counts the containers around the value: the top object is parsed at 0 and each element
    // one deeper, so a value inside 33 nested containers fails. Of bare words only true and false
    // are values, so null, calls and variables fail as unknown words.
    bool parseValue(QVariant *value, int depth)
    {
        if (depth > MaxDepth)
            return fail(QStringLiteral("too deeply nested"));
        skipSpace();
        if (atEnd())
            return fail(QStringLiteral("the text ends where a value is expected"));
        const QChar c = m_text.at(m_pos);
        if (c == QLatin1Char('{'))
            return parseObject(value, depth);
        if (c == QLatin1Char('['))
            return parseArray(value, depth);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString text;
            if (!parseString(&text))
                return false;
            *value = text;
            return true;
        }
        if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.'))
            return parseNumber(value);
        if (isIdentifierStart(c)) {
            // The whole word is read before comparing, so true1 is one unknown word rather than
            // true followed by stray text.
            const QString word = identifier();
            if (word == QLatin1String("true") || word == QLatin1String("false")) {
                *value = word == QLatin1String("true");
                return true;
            }
            return fail(QStringLiteral("unknown word \"%1\"").arg(word));
        }
        return fail(QStringLiteral("unexpected character"));
    }

    QString identifier()
    {
        const int start = m_pos;
        while (!atEnd() && (isIdentifierStart(m_text.at(m_pos)) || m_text.at(m_pos).isDigit()))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    // Reads an optional sign, digits, at most one dot before any exponent, and an exponent with
    // its own optional sign; the first other character ends the number and is left for the caller.
    bool parseNumber(QVariant *value)
    {
        const int start = m_pos;
        if (peekIs(QLatin1Char('-')) || peekIs(QLatin1Char('+')))
            ++m_pos;
        bool digits = false;
        bool fraction = false;
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos);
            if (c.isDigit()) {
                digits = true;
            } else if (c == QLatin1Char('.') && !fraction) {
                fraction = true;
            } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && digits) {
                fraction = true;
                ++m_pos;
                if (peekIs(QLatin1Char('-')) || peekIs(QLatin1Char('+')))
                    ++m_pos;
                continue;
            } else {
                break;
            }
            ++m_pos;
        }
        const QString text = m_text.mid(start, m_pos - start);
        bool ok = false;
        if (!fraction) {
            const qlonglong whole = text.toLongLong(&ok);
            if (ok && digits) {
                if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max())
                    *value = int(whole);
                else
                    *value = whole;
                return true;
            }
        }
        const double number = text.toDouble(&ok);
        // A text with no digit at all, such as a lone -, + or ., is refused here.
        if (!ok || !digits)
            return fail(QStringLiteral("malformed number"));
        *value = number;
        return true;
    }

    // Called with m_pos on the opening quote. Only the same kind of quote closes the string, so
    // 'say "hi"' keeps its double quotes. A backslash as the last character ends the loop and is
    // reported as unterminated.
    bool parseString(QString *out)
    {
        const QChar quote = m_text.at(m_pos++);
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos++);
            if (c == quote)
                return true;
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                return fail(QStringLiteral("line break inside a string"));
            if (c != QLatin1Char('\\')) {
                out->append(c);
                continue;
            }
            if (atEnd())
                break;
            const QChar e = m_text.at(m_pos++);
            switch (e.unicode()) {
            case 'n':
                out->append(QLatin1Char('\n'));
                break;
            case 'r':
                out->append(QLatin1Char('\r'));
                break;
            case 't':
                out->append(QLatin1Char('\t'));
                break;
            case 'b':
                out->append(QLatin1Char('\b'));
                break;
            case 'f':
                out->append(QLatin1Char('\f'));
                break;
            case 'u': {
                bool ok = false;
                // Exactly four hexadecimal digits form one UTF-16 code unit; the size check
                // refuses an escape cut short by the end of the text.
                const ushort code = m_text.mid(m_pos, 4).toUShort(&ok, 16);
                if (!ok || m_pos + 4 > m_text.size())
                    return fail(QStringLiteral("malformed \\u escape"));
                out->append(QChar(code));
                m_pos += 4;
                break;
            }
            default:
                out->append(e);
                break; // \\, \', \" and the rest stand for themselves
            }
        }
        return fail(QStringLiteral("unterminated string"));
    }

    // The closing bracket is looked for before each element, so [] and [1,2,] are accepted as
    // lists of zero and two values, while [,] fails at the comma as an unexpected character.
    bool parseArray(QVariant *value, int depth)
    {
        ++m_pos; // [
        QVariantList list;
        for (;;) {
            skipSpace();
            if (peekIs(QLatin1Char(']'))) {
                ++m_pos;
                break;
            }
            QVariant element;
            if (!parseValue(&element, depth + 1))
                return false;
            list.append(element);
            skipSpace();
            if (peekIs(QLatin1Char(','))) {
                ++m_pos;
                continue;
            }
            if (peekIs(QLatin1Char(']'))) {
                ++m_pos;
                break;
            }
            return fail(atEnd() ? QStringLiteral("unterminated array") : QStringLiteral("expected , or ]"));
        }
        *value = list;
        return true;
    }

    // As with arrays, {} and a trailing comma are accepted. A repeated key keeps the value read
    // last, because insert replaces the earlier entry.
    bool parseObject(QVariant *value, int depth)
    {
        ++m_pos; // {
        QVariantMap map;
        for (;;) {
            skipSpace();
            if (peekIs(QLatin1Char('}'))) {
                ++m_pos;
                break;
            }
            if (atEnd())
                return fail(QStringLiteral("unterminated object"));
            QString key;
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                if (!parseString(&key))
                    return false;
            } else if (isIdentifierStart(c)) {
                key = identifier();
            } else {
                return fail(QStringLiteral("expected a property name"));
            }
            skipSpace();
            if (!peekIs(QLatin1Char(':')))
                return fail(QStringLiteral("expected :"));
            ++m_pos;
            QVariant element;
            if (!parseValue(&element, depth + 1))
                return false;
            map.insert(key, element);
            skipSpace();
            if (peekIs(QLatin1Char(','))) {
                ++m_pos;
                continue;
            }
            if (peekIs(QLatin1Char('}'))) {
                ++m_pos;
                break;
            }
            return fail(atEnd() ? QStringLiteral("unterminated object") : QStringLiteral("expected , or }"));
        }
        *value = map;
        return true;
    }

    const QString m_text;
    int m_pos = 0;
    QString m_error;
};

} // namespace

// Chooses the notation from the variant's stored type; numbers are written through
// QVariant::toString, and any other type becomes the bare word UNKNOWN.
QByteArray writeValue(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toString().toUtf8();
    case QMetaType::QString:
        return '\'' + escaped(value.toString()).toUtf8() + '\'';
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // Each element is followed by a comma: a list of 1 and 2 is written [1,2,] and an empty
        // one []; parse accepts the trailing comma.
        QByteArray out = "[";
        for (const QVariant &element : value.toList())
            out += writeValue(element) + ',';
        return out + ']';
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        if (map.isEmpty())
            return QByteArrayLiteral("{}");
        // Keys are written unquoted, in QVariantMap's key order, and the last comma is overwritten
        // by the brace: a map of a to 1 gives {a:1}.
        QByteArray out = "{";
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out += it.key().toUtf8() + ':' + writeValue(it.value()) + ',';
        out[out.size() - 1] = '}';
        return out;
    }
    default:
        return QByteArrayLiteral("UNKNOWN");
    }
}

// Fields keep the caller's order. With no fields, only { has been written, so the brace is
// appended, giving {}; otherwise the last comma becomes the brace.
QByteArray write(const Fields &fields)
{
    QByteArray out = "{";
    for (const auto &field : fields)
        out += field.first + ':' + writeValue(field.second) + ',';
    if (out.endsWith(','))
        out[out.size() - 1] = '}';
    else
        out += '}';
    return out;
}

bool parse(const QByteArray &text, QVariantMap *result, QString *error)
{
    // Cleared first so that every failure below leaves result empty; it is assigned only after the
    // whole text has parsed.
    result->clear();
    // Decoding would turn broken bytes into U+FFFD and let the rest through: a text that is not
    // UTF-8 throughout is refused as a whole.
    QTextCodec::ConverterState state;
    // 106 is the IANA MIB number of UTF-8. remainingChars counts the bytes of a character cut off
    // at the end, such as the first byte of a two-byte character left as the last byte.
    const QString decoded = QTextCodec::codecForMib(106)->toUnicode(text.constData(), text.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        if (error)
            *error = QStringLiteral("the text is not UTF-8");
        return false;
    }
    Parser parser(decoded);
    QVariantMap map;
    // The parser's offset counts UTF-16 code units of the decoded text, not bytes.
    if (!parser.parseDocument(&map)) {
        if (error)
            *error = parser.error();
        return false;
    }
    *result = map;
    return true;
}

} // namespace SettingsScript
