// The settings text of the synchronisation: written by the client, read back by a strict parser.

#include "settings/settingsscript.h"

#include <QObject>
#include <QtTest>

class TestSettingsScript : public QObject
{
    Q_OBJECT

private slots:
    void writesLiteralForm();
    void parse_data();
    void parse();
    void hostileLanguageRoundTrips_data();
    void hostileLanguageRoundTrips();
};

// writesLiteralForm pins the exact bytes write produces: bare keys, single-quoted strings, bare
// booleans and numbers, and no spaces. Keys come out in the order the fields list them, not
// sorted: "language" precedes "colorIsInverted".
void TestSettingsScript::writesLiteralForm()
{
    const SettingsScript::Fields fields{
        {"language", QStringLiteral("ru")}, {"colorIsInverted", true}, {"pushedScaleButton", 2}};
    QCOMPARE(SettingsScript::write(fields),
             QByteArray("{language:'ru',colorIsInverted:true,pushedScaleButton:2}"));
    // An empty field list still yields a braced object, which parse accepts in the "empty object"
    // row.
    QCOMPARE(SettingsScript::write({}), QByteArray("{}"));
    // writeValue puts a comma after every array element, the last one included. The parser's
    // acceptance of trailing commas is what lets this form read back.
    QCOMPARE(SettingsScript::writeValue(QVariantList{1, QVariantList{true, QStringLiteral("a")}}),
             QByteArray("[1,[true,'a',],]"));
}

// Each row gives raw text, whether parse must succeed, and the map it must leave behind. Rejected
// rows cover text that is not a plain literal object: calls, expressions, bare identifiers,
// trailing statements, a top-level array, a missing separator and deep nesting.
void TestSettingsScript::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariantMap>("expected");

    const QVariantMap written{{"language", "ru"},
                              {"leftSideDocPanelIsVisible", true},
                              {"selectedToolBoxItem", 0},
                              {"pushedScaleButton", 2},
                              {"colorIsInverted", false}};
    // The exact text write would produce must read back with numbers as numbers and booleans as
    // booleans.
    QTest::newRow("as written") << QByteArray(
                                       "{language:'ru',leftSideDocPanelIsVisible:true,selectedToolBoxItem:0,"
                                       "pushedScaleButton:2,colorIsInverted:false}")
                                << true << written;
    // Goes beyond write's own output: keys in either kind of quote, whitespace including a line
    // break, a negative fractional number, and a comma before the closing brace.
    QTest::newRow("quoted keys, spaces, trailing comma")
        << QByteArray(" { \"language\" : \"de\", 'x_1':-1.5 ,\n} ") << true
        << QVariantMap{{"language", "de"}, {"x_1", -1.5}};
    // parse does not filter property names; choosing which ones to use is left to the caller.
    QTest::newRow("unknown property kept for the caller to ignore")
        << QByteArray("{unknown:1,colorIsInverted:true}") << true
        << QVariantMap{{"unknown", 1}, {"colorIsInverted", true}};
    // Inside either quoting style, a backslash escapes a quote of either kind and a backslash
    // itself.
    QTest::newRow("quotes and backslashes")
        << QByteArray(R"({a:'it\'s',b:"say \"hi\"",c:'back\\slash'})") << true
        << QVariantMap{{"a", "it's"}, {"b", "say \"hi\""}, {"c", "back\\slash"}};
    // Empty arrays, objects inside arrays and two-level object nesting all come back as
    // QVariantList and QVariantMap.
    QTest::newRow("nested arrays and objects")
        << QByteArray("{a:[1,[2,3,],{b:[]},],o:{p:{q:true}}}") << true
        << QVariantMap{{"a", QVariantList{1, QVariantList{2, 3}, QVariantMap{{"b", QVariantList{}}}}},
                       {"o", QVariantMap{{"p", QVariantMap{{"q", true}}}}}};
    QTest::newRow("empty object") << QByteArray("{}") << true << QVariantMap{};

    // Every failing row expects an empty map, so on failure parse must clear the caller's map
    // rather than leave partial results.
    const QVariantMap none;
    QTest::newRow("empty text") << QByteArray() << false << none;
    QTest::newRow("truncated object") << QByteArray("{language:'ru',colorIsInverted:tr") << false << none;
    QTest::newRow("truncated string") << QByteArray("{language:'ru") << false << none;
    QTest::newRow("function call") << QByteArray("{language:alert('x')}") << false << none;
    QTest::newRow("immediately called function")
        << QByteArray("(function(){return {language:'ru'}})()") << false << none;
    QTest::newRow("expression") << QByteArray("{pushedScaleButton:1+1}") << false << none;
    QTest::newRow("variable") << QByteArray("{language:navigator}") << false << none;
    QTest::newRow("text after the object") << QByteArray("{language:'ru'};alert(1)") << false << none;
    QTest::newRow("not an object") << QByteArray("[1,2]") << false << none;
    QTest::newRow("missing comma") << QByteArray("{a:1 b:2}") << false << none;
    // The text is 200 opening brackets and no object at all, so the row fails whichever rule
    // rejects it first.
    QTest::newRow("deep nesting") << QByteArray(200, '[') << false << none;
}

// The result is pre-filled with a "stale" entry. A success must therefore replace the contents
// entirely, and a failure must leave the map empty. The error text must be set exactly when parse
// returns false.
void TestSettingsScript::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(QVariantMap, expected);
    QVariantMap result{{"stale", 1}};
    QString error;
    QCOMPARE(SettingsScript::parse(text, &result, &error), ok);
    QCOMPARE(result, expected);
    QCOMPARE(error.isEmpty(), ok);
}

// Each value would end the quoted string early if write escaped it poorly. The first would inject
// extra properties; the others put a backslash before a quote, a double quote with a line break,
// and non-Latin text.
void TestSettingsScript::hostileLanguageRoundTrips_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("quote") << QStringLiteral("ru',colorIsInverted:true,x:'");
    QTest::newRow("backslash before quote") << QStringLiteral("ru\\'");
    QTest::newRow("double quote and line break") << QStringLiteral("a\"b\nc");
    QTest::newRow("non-Latin") << QStringLiteral("русский");
}

void TestSettingsScript::hostileLanguageRoundTrips()
{
    QFETCH(QString, language);
    const SettingsScript::Fields fields{
        {"language", language}, {"colorIsInverted", false}, {"pushedScaleButton", 2}};
    QVariantMap result;
    // The write output goes straight into parse, so the test covers both the escaping and the
    // unescaping.
    QVERIFY(SettingsScript::parse(SettingsScript::write(fields), &result));
    QCOMPARE(result.value("language").toString(), language);
    QCOMPARE(result.value("colorIsInverted"), QVariant(false));
    // Exactly three keys and an unchanged language show that no quote ended the string early and
    // added properties.
    QCOMPARE(result.size(), 3);
}

QTEST_GUILESS_MAIN(TestSettingsScript)
#include "tst_settingsscript.moc"
