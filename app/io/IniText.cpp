#include "io/IniText.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>
#include <QStringList>

#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace initext {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// ---- Writing ----

// Keys and group names: letters, digits, '_', '-' and '.' as they are, '/' as '\', other
// characters as %XX or %UXXXX.
void appendEscapedKey(QStringView key, QByteArray& out)
{
    for (const QChar qch : key) {
        char16_t ch = qch.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')
                   || ch == '_' || ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += kHexDigits[ch / 16];
            out += kHexDigits[ch % 16];
        } else {
            char code[4];
            for (int i = 3; i >= 0; --i, ch >>= 4)
                code[i] = kHexDigits[ch % 16];
            out += "%U";
            out.append(code, 4);
        }
    }
}

void appendHexEscape(char16_t ch, QByteArray& out)
{
    out += "\\x";
    out += QByteArray::number(uint(ch), 16);
}

void appendUtf8(char32_t code, QByteArray& out)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The toolkit's writer encodes a text one character at a time through one UTF-8 encoder, so
// a surrogate waits for the next character the encoder sees: a low one after a high one makes
// the pair (even with an escape written between them), anything else gives U+FFFD for the
// waiting one, and a surrogate still waiting at the end of the text is dropped.
class CharacterEncoder {
public:
    void append(char16_t ch, QByteArray& out)
    {
        if (waiting_ == 0 && ch < 0x80) { // most of every text
            out += char(ch);
            return;
        }
        if (waiting_ != 0) {
            const char16_t first = std::exchange(waiting_, 0);
            if (QChar::isHighSurrogate(first) && QChar::isLowSurrogate(ch)) {
                appendUtf8(QChar::surrogateToUcs4(first, ch), out);
                return;
            }
            appendUtf8(QChar::ReplacementCharacter, out);
        }
        if (QChar::isSurrogate(ch))
            waiting_ = ch;
        else
            appendUtf8(ch, out);
    }

private:
    char16_t waiting_ = 0;
};

// Values: C escapes; byte payloads ("@ByteArray(", "@Variant(", "@DateTime(") keep to ASCII,
// texts go out as UTF-8; quoted when they hold a separator or start or end with a blank. A
// hex digit after a \x or \0 escape is escaped too, so it cannot be read as part of it.
void appendEscapedString(QStringView text, QByteArray& out)
{
    const bool asBytes = text.startsWith(QLatin1String("@ByteArray("))
        || text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime("));
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    CharacterEncoder encoder;
    out.reserve(start + text.size() + text.size() / 2);
    for (const QChar qch : text) {
        const char16_t ch = qch.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && ch < 0x80 && hexValue(char(ch)) >= 0) {
            appendHexEscape(ch, out);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0': out += "\\0"; escapeNextIfDigit = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F || (ch >= 0x7F && asBytes)) {
                appendHexEscape(ch, out);
                escapeNextIfDigit = true;
            } else if (asBytes) {
                out += char(ch);
            } else {
                encoder.append(ch, out);
            }
        }
    }
    if (needsQuotes
        || (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

QString dataStreamText(const char* marker, QDataStream::Version version, const QVariant& value)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(version);
        stream << value;
    }
    return QLatin1String(marker) + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
}

QString valueText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QLatin1String("@ByteArray(") + QLatin1String(bytes.constData(), bytes.size())
            + QLatin1Char(')');
    }
    case QMetaType::QKeySequence: // its portable text, "Ctrl+S"
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            return QLatin1String("@String(") + text + QLatin1Char(')');
        if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    case QMetaType::QDateTime:
        return dataStreamText("@DateTime(", QDataStream::Qt_5_6, value);
    default:
        return dataStreamText("@Variant(", QDataStream::Qt_4_0, value);
    }
}

void appendValue(const QVariant& value, QByteArray& out)
{
    const int type = value.typeId();
    const bool isList = type == QMetaType::QStringList
        || (type == QMetaType::QVariantList && value.toList().size() != 1);
    if (!isList) {
        appendEscapedString(valueText(value), out);
        return;
    }
    const QVariantList items = value.toList();
    if (items.isEmpty()) {
        out += "@Invalid()"; // what an empty list reads back as
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i != 0)
            out += ", ";
        appendEscapedString(valueText(items[i]), out);
    }
}

void appendSectionHeader(const QString& section, bool first, QByteArray& out)
{
    if (!first)
        out += '\n';
    QByteArray name;
    appendEscapedKey(section, name);
    if (name.isEmpty())
        out += "[General]";
    else if (name.compare("general", Qt::CaseInsensitive) == 0)
        out += "[%General]"; // a group of that name, not the keys outside groups
    else
        out += '[' + name + ']';
    out += '\n';
}

// ---- Reading ----

// What the line reader does with a character: skips it at a line's start (a blank), or
// stops at it (a special one).
constexpr unsigned char kIniBlank = 1;
constexpr unsigned char kIniSpecial = 2;

unsigned char traitOf(char ch)
{
    switch (ch) {
    case '\t':
    case ' ':
        return kIniBlank;
    case '\n':
    case '\r':
        return kIniBlank | kIniSpecial;
    case '"':
    case ';':
    case '=':
    case '\\':
        return kIniSpecial;
    default:
        return 0;
    }
}

// One logical line from `pos` on: leading blanks, blank lines and comment lines skipped; a
// line goes on across a quoted line break or a backslash before the break; an unquoted ';'
// ends it. `equals` is the first unquoted '=' or -1. False at the end of the text.
bool readLine(QByteArrayView text, qsizetype& pos, qsizetype& lineStart, qsizetype& lineLength,
              qsizetype& equals)
{
    const qsizetype size = text.size();
    bool inQuotes = false;
    equals = -1;
    lineStart = pos;
    while (lineStart < size && (traitOf(text[lineStart]) & kIniBlank))
        ++lineStart;
    qsizetype i = lineStart;
    bool ended = false;
    while (i < size && !ended) {
        const char ch = text[i++];
        if (!(traitOf(ch) & kIniSpecial))
            continue;
        if (ch == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart; // an empty line
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
        } else if (ch == '\\') {
            // The escaped character stays in the line; an escaped break (CR LF counts as
            // one) joins the next line to it.
            if (i < size) {
                const char escaped = text[i++];
                if (i < size && ((escaped == '\n' && text[i] == '\r') || (escaped == '\r' && text[i] == '\n')))
                    ++i;
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (i == lineStart + 1) { // ';' starting a comment line
            while (i < size && text[i] != '\n' && text[i] != '\r')
                ++i;
            while (i < size && (traitOf(text[i]) & kIniBlank))
                ++i;
            lineStart = i;
        } else if (!inQuotes) { // ';' ending the line
            --i;
            ended = true;
        }
    }
    pos = i;
    lineLength = i - lineStart;
    return lineLength > 0;
}

// The inverse of appendEscapedKey, appended to `out`; a '%' that starts no code stays.
void appendUnescapedKey(QByteArrayView key, QString& out)
{
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar ch = decoded[i];
        if (ch == QLatin1Char('\\')) {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != QLatin1Char('%') || i == size - 1) {
            out += ch;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (decoded[first] == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code = first + digits <= size
            ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16)
            : 0;
        if (!ok) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
}

void chopTrailingBlanks(QString& text, qsizetype limit)
{
    qsizetype n = text.size() - 1;
    while (n >= limit && (text[n] == QLatin1Char(' ') || text[n] == QLatin1Char('\t')))
        text.truncate(n--);
}

int octalDigit(char ch)
{
    return ch >= '0' && ch <= '7' ? ch - '0' : -1;
}

char simpleEscape(char ch)
{
    switch (ch) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\':
        return ch;
    default:
        return 0;
    }
}

// The text of a value, or its items when an unquoted ',' makes it a list.
class ValueReader {
public:
    explicit ValueReader(QByteArrayView text) : text_(text) {}

    /// True for a list (in items()), false for one text (in text()).
    bool read()
    {
        skipBlanks();
        while (i_ < text_.size()) {
            const char ch = text_[i_];
            if (ch == '\\')
                readEscape();
            else if (ch == '"')
                toggleQuotes();
            else if (ch == ',' && !inQuotes_)
                endItem();
            else
                readPlainRun();
        }
        if (!quoted_)
            chopTrailingBlanks(current_, chopLimit_);
        if (isList_)
            items_.append(current_);
        return isList_;
    }
    const QString& text() const { return current_; }
    const QStringList& items() const { return items_; }

private:
    void skipBlanks()
    {
        while (i_ < text_.size() && (text_[i_] == ' ' || text_[i_] == '\t'))
            ++i_;
        chopLimit_ = current_.size();
    }
    void readEscape()
    {
        if (++i_ >= text_.size()) {
            chopLimit_ = current_.size(); // a backslash at the end keeps the blanks before it
            return;
        }
        const char ch = text_[i_++];
        if (const char simple = simpleEscape(ch)) {
            current_ += QLatin1Char(simple);
        } else if (ch == 'x') {
            if (i_ < text_.size() && hexValue(text_[i_]) >= 0)
                readCode(16);
        } else if (octalDigit(ch) >= 0) {
            readCode(8, char16_t(octalDigit(ch)));
        } else if (ch == '\n' || ch == '\r') {
            if (i_ < text_.size()) {
                const char next = text_[i_];
                if ((next == '\n' || next == '\r') && next != ch)
                    ++i_;
            }
        }
        chopLimit_ = current_.size(); // an escaped blank is kept
    }
    // As many digits of the base as follow; the value wraps at 16 bits.
    void readCode(int base, char16_t value = 0)
    {
        while (i_ < text_.size()) {
            const int digit = base == 16 ? hexValue(text_[i_]) : octalDigit(text_[i_]);
            if (digit < 0)
                break;
            value = char16_t(value * base + digit);
            ++i_;
        }
        current_ += QChar(value);
    }
    void toggleQuotes()
    {
        ++i_;
        quoted_ = true;
        inQuotes_ = !inQuotes_;
        if (!inQuotes_)
            skipBlanks();
    }
    void endItem()
    {
        if (!quoted_)
            chopTrailingBlanks(current_, chopLimit_);
        isList_ = true;
        items_.append(current_);
        current_.clear();
        quoted_ = false;
        ++i_;
        skipBlanks();
    }
    void readPlainRun()
    {
        qsizetype j = i_ + 1;
        while (j < text_.size() && text_[j] != '\\' && text_[j] != '"' && text_[j] != ',')
            ++j;
        current_ += decoder_(text_.sliced(i_, j - i_));
        i_ = j;
    }

    QByteArrayView text_;
    qsizetype i_ = 0;
    // As the toolkit reads them: an empty value or first item is an empty text, an empty
    // item after a ',' a null one.
    QString current_ = QStringLiteral("");
    QStringList items_;
    qsizetype chopLimit_ = 0;
    bool isList_ = false;
    bool inQuotes_ = false;
    bool quoted_ = false;
    QStringDecoder decoder_{QStringDecoder::Utf8};
};

// The arguments of "@Rect(1 2 3 4)" from the '(' at `open` on.
QStringList markerArguments(const QString& text, qsizetype open)
{
    QStringList arguments;
    QString item;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char(')')) {
            arguments.append(item);
        } else if (c == QLatin1Char(' ')) {
            arguments.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return arguments;
}

QVariant dataStreamValue(const QString& text, qsizetype offset, QDataStream::Version version)
{
    QByteArray bytes = QStringView(text).sliced(offset).toLatin1();
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    stream.setVersion(version);
    QVariant value;
    stream >> value;
    return value;
}

// A text "@Marker(...)" as the value it marks; nothing for a text that marks none.
std::optional<QVariant> markedValue(const QString& text)
{
    const auto starts = [&text](const char* marker) { return text.startsWith(QLatin1String(marker)); };
    if (starts("@ByteArray("))
        return QStringView(text).sliced(11).chopped(1).toLatin1();
    if (starts("@String("))
        return QStringView(text).sliced(8).chopped(1).toString();
    if (starts("@Variant("))
        return dataStreamValue(text, 9, QDataStream::Qt_4_0);
    if (starts("@DateTime("))
        return dataStreamValue(text, 10, QDataStream::Qt_5_6);
    if (text == QLatin1String("@Invalid()"))
        return QVariant();
    if (starts("@Rect(")) {
        const QStringList a = markerArguments(text, 5);
        if (a.size() == 4)
            return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
    } else if (starts("@Size(")) {
        const QStringList a = markerArguments(text, 5);
        if (a.size() == 2)
            return QSize(a[0].toInt(), a[1].toInt());
    } else if (starts("@Point(")) {
        const QStringList a = markerArguments(text, 6);
        if (a.size() == 2)
            return QPoint(a[0].toInt(), a[1].toInt());
    }
    return std::nullopt;
}

QVariant textValue(const QString& text)
{
    if (!text.startsWith(QLatin1Char('@')))
        return text;
    if (text.endsWith(QLatin1Char(')'))) {
        if (std::optional<QVariant> marked = markedValue(text))
            return *marked;
    }
    if (text.startsWith(QLatin1String("@@")))
        return text.sliced(1);
    return text;
}

// Items starting with "@@" lose one '@', unless an item starts with a single '@': then every
// item, as it was read, is a value of its own.
QVariant listValue(const QStringList& items)
{
    QStringList texts = items;
    for (QString& text : texts) {
        if (!text.startsWith(QLatin1Char('@')))
            continue;
        if (text.size() < 2 || text[1] != QLatin1Char('@')) {
            QVariantList values;
            values.reserve(items.size());
            for (const QString& item : items)
                values.append(textValue(item));
            return values;
        }
        text.remove(0, 1);
    }
    return texts;
}

QVariant readValue(QByteArrayView text)
{
    ValueReader reader(text);
    if (reader.read())
        return listValue(reader.items());
    return textValue(reader.text());
}

// "[name]" to the group prefix of its keys: "" for General, "General/" for %General.
QString groupPrefix(QByteArrayView line)
{
    qsizetype close = line.indexOf(']');
    if (close < 0)
        close = line.size();
    const QByteArrayView name = line.first(close).sliced(1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return {};
    QString prefix;
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        prefix = QString::fromLatin1(name.sliced(1));
    else
        appendUnescapedKey(name, prefix);
    return prefix + QLatin1Char('/');
}

// Keys the toolkit's stores reach: not empty, no '/' at either end, none doubled. The
// toolkit lists others it reads ("=value", "[]") but no key names them.
bool isReachable(const QString& key)
{
    return !key.isEmpty() && !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/'))
        && !key.contains(QLatin1String("//"));
}

// The key lines of one section: a key loses every blank at either end (line breaks, \f and
// \v too), as the toolkit trims it.
void readSection(QByteArrayView text, const QString& prefix, QSettings::SettingsMap& keys)
{
    qsizetype pos = 0;
    qsizetype lineStart = 0;
    qsizetype lineLength = 0;
    qsizetype equals = -1;
    while (readLine(text, pos, lineStart, lineLength, equals)) {
        if (equals < 0)
            continue;
        QString key = prefix;
        appendUnescapedKey(text.sliced(lineStart, equals - lineStart).trimmed(), key);
        if (isReachable(key))
            keys.insert(key, readValue(text.sliced(equals + 1, lineStart + lineLength - equals - 1)));
    }
}

} // namespace

QByteArray render(const QSettings::SettingsMap& keys)
{
    // Groups in order of their names; the keys of a group keep the map's order.
    QMap<QString, std::vector<std::pair<QStringView, const QVariant*>>> groups;
    for (auto i = keys.cbegin(); i != keys.cend(); ++i) {
        const QString& key = i.key();
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        if (slash < 0)
            groups[QString()].emplace_back(key, &i.value());
        else
            groups[key.left(slash)].emplace_back(QStringView(key).sliced(slash + 1), &i.value());
    }
    QByteArray out;
    for (auto g = groups.cbegin(); g != groups.cend(); ++g) {
        appendSectionHeader(g.key(), g == groups.cbegin(), out);
        for (const auto& [key, value] : g.value()) {
            appendEscapedKey(key, out);
            out += '=';
            appendValue(*value, out);
            out += '\n';
        }
    }
    return out;
}

QSettings::SettingsMap parse(QByteArrayView text)
{
    // The toolkit cuts the text into sections first and reads them in the order of their
    // group prefixes, the parts of a section named twice in the order of the text: of two
    // sections naming one key ("a\\b=" in [General], "b=" in [a]), the later prefix wins.
    QMap<QString, std::vector<QByteArrayView>> sections;
    QString prefix;
    qsizetype sectionStart = 0;
    // A UTF-8 byte order mark is skipped while sections are found, yet stays at the start of
    // the first one, where the key's decoding drops it (and only it: " k" keeps its blank).
    qsizetype pos = text.startsWith("\xef\xbb\xbf") ? 3 : 0;
    qsizetype lineStart = 0;
    qsizetype lineLength = 0;
    qsizetype equals = -1;
    while (readLine(text, pos, lineStart, lineLength, equals)) {
        const QByteArrayView line = text.sliced(lineStart, lineLength);
        if (!line.startsWith('['))
            continue;
        sections[prefix].push_back(text.first(lineStart).sliced(sectionStart));
        prefix = groupPrefix(line);
        sectionStart = pos;
    }
    sections[prefix].push_back(text.sliced(sectionStart));
    QSettings::SettingsMap keys;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        for (const QByteArrayView part : section.value())
            readSection(part, section.key(), keys);
    }
    return keys;
}

} // namespace initext
