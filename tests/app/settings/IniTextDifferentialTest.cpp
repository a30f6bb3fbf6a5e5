// The settings text against the toolkit's own INI reader and writer, on random keys and values
// and on random damaged texts: the bytes our writer makes are the toolkit's, and both readers
// read the same keys and values from what either writer wrote and from any text. The seed is
// fixed, so a failure repeats; TESSARO_INI_SEED=<n> runs another one.
#include "io/IniText.h"

#include "support/QtPrinters.h"

#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QKeySequence>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Characters the format treats apart: escapes, quotes, separators, markers, line breaks,
// controls, text beyond Latin-1, a surrogate pair and lone surrogates, non-characters.
const char16_t kTextCharacters[] = {
    u'a', u'Z', u'0', u'7', u'f', u'F', u'x', u' ', u'\t', u'"', u'\\', u',', u';', u'=',
    u'@', u'%', u'/', u'(', u')', u'[', u']', u'\n', u'\r', u'\0', 0x01, 0x1F, 0x7F, u'\v',
    u'\f', u'\a', u'\b', 0xE9, 0xFF, 0x20AC, 0xFEFF, 0xFFFD, 0xFFFE, 0xFFFF, 0xD83D, 0xDE00,
    0xD800, 0xDFFF};

// Texts the reader gives a meaning: markers, doubled '@', a bare '@'.
const char* const kTextPrefixes[] = {"@", "@@", "@@@", "@ByteArray(", "@Variant(", "@DateTime(",
                                     "@Rect(1 2 3 4)", "@Size(5 6)", "@Point(7 8)", "@Invalid()",
                                     "@String(", "@Rect(", " ", "\""};

class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) { return items[below(int(N))]; }

    QString text(int maxLength)
    {
        QString text;
        if (chance(25))
            text += QLatin1String(pick(kTextPrefixes));
        for (int n = below(maxLength + 1); n > 0; --n) {
            const char16_t ch = pick(kTextCharacters);
            // The pair whole most of the time, so lone halves stay one case among many.
            if (ch == 0xD83D && chance(70))
                text += QString::fromUtf16(u"\U0001F600");
            else
                text += QChar(ch);
        }
        if (chance(10))
            text += QLatin1Char(')');
        return text;
    }

    // A key the store can name: one to three parts, none empty.
    QString key()
    {
        static const char16_t kKeyCharacters[] = {u'a', u'B', u'3', u'_', u'-', u'.', u' ', u'%',
                                                  u'\\', u'"', u'=', u';', u',', u'[', u']',
                                                  u'\n', u'\t', u'\f', 0xE9, 0x20AC, 0xD800};
        QStringList parts;
        for (int n = 1 + below(3); n > 0; --n) {
            QString part;
            for (int length = 1 + below(5); length > 0; --length)
                part += QChar(pick(kKeyCharacters));
            if (part == QLatin1String("General") || part.compare("general", Qt::CaseInsensitive) == 0)
                part += QLatin1Char('x');
            parts << part;
        }
        return parts.join(QLatin1Char('/'));
    }

    QByteArray bytes()
    {
        QByteArray bytes;
        for (int n = below(12); n > 0; --n)
            bytes += char(below(256));
        return bytes;
    }

    QVariant scalar()
    {
        static const char* const kSequences[] = {"Ctrl+S", "", "Ctrl+Shift+Z, Alt+F4", "Space"};
        switch (below(12)) {
        case 0: return text(8);
        case 1: return bytes();
        case 2: return QRect(below(2000) - 1000, below(50), below(3000), below(9) - 4);
        case 3: return QSize(below(100) - 50, below(100));
        case 4: return QPoint(below(100) - 50, below(100));
        case 5: return below(200000) - 100000;
        case 6: return double(below(100000)) / double(1 + below(999));
        case 7: return chance(50);
        case 8: return QColor(below(256), below(256), below(256), below(256));
        case 9: return QDateTime(QDate(2000 + below(30), 1 + below(12), 1 + below(28)),
                                 QTime(below(24), below(60)));
        case 10: return QKeySequence(QString::fromLatin1(pick(kSequences)));
        default: return QVariant();
        }
    }

    QVariant value()
    {
        switch (below(4)) {
        case 0: {
            QStringList list;
            for (int n = below(4); n > 0; --n)
                list << text(6);
            return list;
        }
        case 1: {
            QVariantList list;
            for (int n = below(4); n > 0; --n)
                list << (chance(60) ? QVariant(text(6)) : scalar());
            return list;
        }
        default:
            return scalar();
        }
    }

    // A text as a person, another program or a damaged disk may leave it.
    QByteArray damagedText()
    {
        static const char* const kSections[] = {"[General]", "[general]", "[%General]", "[%general]",
                                                "[a]", "[a b]", "[a%20b]", "[a\\b]", "[ a ]", "[]",
                                                "[b", "[%U00e9]", "[\xc3\xa9]", "[\"q\nr\"]", "[z]x"};
        static const char* const kKeys[] = {"k", "a\\b", "a%2Fb", "%41", "%U0041x", "%", "%zz",
                                            "\"q\nr\"", "k\\\nm", "a%0Ab", "\fk\v", "k\f", "\vk",
                                            " k ", "k\t", "", "/k", "k/", "a//b", "\xc3\xa9",
                                            "\xff", "General\\k", "a b"};
        static const char* const kValues[] = {"1", " 2 ", "\"q\"", "\" x \" , y ,z ", "a,b",
                                              "@@x, @y", "@@Rect(1 2 3 4), @ByteArray(x)",
                                              "@@a, @@b", "@Rect(1 2 3 4)", "@Size(1 2 3)",
                                              "@ByteArray(\\x80\\0)", "@Variant(junk)", "@",
                                              "@@", "\\x41\\101\\q\\n", "\\x", "\\xFFFFF",
                                              "a  \\", "x\\\n y", "\"multi\nline\"", "a;b",
                                              "\xc3", "\xa9\xc3\\n\xa9", "\xed\xa0\x80", "\"",
                                              "\\", ",", " , ", "@Invalid()", "@String(a\\0b)",
                                              "", "a,,b", ",x"};
        static const char* const kBreaks[] = {"\n", "\r\n", "\r", "\n\r", "\n\n", ";c\n", " \n"};
        QByteArray text;
        if (chance(10))
            text += "\xef\xbb\xbf";
        for (int n = below(9); n > 0; --n) {
            switch (below(6)) {
            case 0: text += pick(kSections); break;
            case 1: text += "; a comment"; break;
            case 2: text += "noequals"; break;
            default:
                text += pick(kKeys);
                if (chance(20))
                    text += pickOne({" ", "\t", "\f", "\v"});
                text += '=';
                text += pick(kValues);
                if (chance(30))
                    text += pick(kValues);
            }
            text += pick(kBreaks);
        }
        return text;
    }

private:
    const char* pickOne(std::initializer_list<const char*> items)
    {
        return items.begin()[below(int(items.size()))];
    }

    std::mt19937 engine_;
};

// Bytes as a readable line, so a failure shows where two texts part.
std::string shown(const QByteArray& bytes)
{
    std::string text;
    for (const char c : bytes) {
        static const char kDigits[] = "0123456789abcdef";
        if (c == '\\')
            text += "\\\\";
        else if (c < ' ' || c > '~')
            text += std::string("\\x") + kDigits[(c >> 4) & 15] + kDigits[c & 15];
        else
            text += c;
    }
    return text;
}

// Which texts of a value are null (QDebug shows them as empty ones).
std::string nullTexts(const QVariant& value)
{
    std::string marks;
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        marks = " null";
    else if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        const QVariantList items = value.toList();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].typeId() == QMetaType::QString && items[i].toString().isNull())
                marks += " null item " + std::to_string(i);
        }
    }
    return marks;
}

// Keys and values one a line, so a failure shows which key differs.
std::string shown(const QSettings::SettingsMap& keys)
{
    std::string text;
    for (auto i = keys.cbegin(); i != keys.cend(); ++i) {
        QString value;
        QDebug(&value).noquote() << i.value();
        text += shown(i.key().toUtf8()) + " = " + shown(value.toUtf8()) + nullTexts(i.value()) + "\n";
    }
    return text;
}

// QVariant's == takes a null text for an empty one; a reader must give what the toolkit's gives.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != b.typeId() || a.isNull() != b.isNull() || a != b)
        return false;
    if (a.typeId() == QMetaType::QStringList) {
        const QStringList x = a.toStringList();
        const QStringList y = b.toStringList();
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (x[i].isNull() != y[i].isNull())
                return false;
        }
    } else if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameValue(x[i], y[i]))
                return false;
        }
    }
    return true;
}

bool sameKeys(const QSettings::SettingsMap& a, const QSettings::SettingsMap& b)
{
    if (a.keys() != b.keys())
        return false;
    for (auto i = a.cbegin(); i != a.cend(); ++i) {
        if (!sameValue(i.value(), b.value(i.key())))
            return false;
    }
    return true;
}

unsigned seedOfTheRun()
{
    bool ok = false;
    const unsigned seed = qEnvironmentVariable("TESSARO_INI_SEED").toUInt(&ok);
    return ok ? seed : 20261216u;
}

class IniTextDifferentialTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // A new name for every file: the toolkit keeps what it read of a name for the process.
    QString newFile()
    {
        return folder_.filePath(QStringLiteral("case-%1.ini").arg(++files_));
    }

    QByteArray toolkitBytes(const QSettings::SettingsMap& keys)
    {
        const QString name = newFile();
        {
            QSettings settings(name, QSettings::IniFormat);
            for (auto i = keys.cbegin(); i != keys.cend(); ++i)
                settings.setValue(i.key(), i.value());
        }
        // The toolkit writes no file for no keys.
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The keys the toolkit reads from text and a store can name, with their values.
    QSettings::SettingsMap toolkitRead(const QByteArray& text)
    {
        const QString name = newFile();
        {
            QFile file(name);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        const QSettings settings(name, QSettings::IniFormat);
        QSettings::SettingsMap keys;
        for (const QString& key : settings.allKeys()) {
            if (!key.isEmpty() && !key.startsWith('/') && !key.endsWith('/') && !key.contains("//"))
                keys.insert(key, settings.value(key));
        }
        return keys;
    }

    QTemporaryDir folder_;
    int files_ = 0;
};

TEST_F(IniTextDifferentialTest, RandomKeysAndValuesWriteAndReadAsTheToolkitDoes)
{
    const unsigned seed = seedOfTheRun();
    Random random(seed);
    for (int run = 0; run < 200; ++run) {
        QSettings::SettingsMap keys;
        for (int n = 1 + random.below(6); n > 0; --n)
            keys.insert(random.key(), random.value());
        SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(run));

        const QByteArray reference = toolkitBytes(keys);
        const QByteArray ours = initext::render(keys);
        ASSERT_EQ(shown(ours), shown(reference));
        // The toolkit's own bytes, read by both readers.
        const QSettings::SettingsMap read = initext::parse(reference);
        const QSettings::SettingsMap wanted = toolkitRead(reference);
        ASSERT_TRUE(sameKeys(read, wanted)) << shown(reference) << "\nours:\n" << shown(read)
                                    << "toolkit's:\n" << shown(wanted);
    }
}

TEST_F(IniTextDifferentialTest, RandomDamagedTextsReadAsTheToolkitReadsThem)
{
    const unsigned seed = seedOfTheRun();
    Random random(seed);
    for (int run = 0; run < 1500; ++run) {
        const QByteArray text = random.damagedText();
        SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(run) + ": "
                     + shown(text));
        const QSettings::SettingsMap read = initext::parse(text);
        const QSettings::SettingsMap wanted = toolkitRead(text);
        ASSERT_TRUE(sameKeys(read, wanted)) << "ours:\n" << shown(read) << "toolkit's:\n" << shown(wanted);
        // What we read, written by both writers, is the same text (a toolkit write costs a
        // synced file, so not for every text).
        if (run % 8 == 0) {
            ASSERT_EQ(shown(initext::render(read)), shown(toolkitBytes(read)));
        }
    }
}

} // namespace
