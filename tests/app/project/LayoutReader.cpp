/*
 * Walks a project's bytes once from front to back, noting what type stands at each path and
 * stepping over the contents. Bytes is the cursor that all the functions share, and readValue
 * calls itself for the items of maps and lists. Nothing marks where a value ends, so each size
 * must be exact: one wrong step and all later reads are off.
 */
#include "project/LayoutReader.h"

namespace {

class Bytes {
public:
    explicit Bytes(const QByteArray& data) : data_(data) {}

    // Builds the number from the most significant byte down: 01 02 gives 1 << 8 | 2 = 258. More
    // than 8 bytes would push the first ones out.
    std::uint64_t unsignedBE(int n)
    {
        need(n);
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | std::uint8_t(data_[qsizetype(at_++)]);
        return v;
    }
    void skip(std::uint64_t n)
    {
        need(n);
        at_ += n;
    }
    QString string()
    {
        const auto bytes = std::uint32_t(unsignedBE(4));
        // This length marks a null string. It is tested before the parity check, which would
        // refuse it as odd.
        if (bytes == 0xffffffffu)
            return {};
        if (bytes % 2)
            throw std::runtime_error("odd string length");
        QString s;
        // The length counts bytes, so 6 bytes make 3 UTF-16 units.
        for (std::uint32_t i = 0; i < bytes / 2; ++i)
            s.append(QChar(char16_t(unsignedBE(2))));
        return s;
    }
    std::size_t at() const { return at_; }
    const QByteArray& data() const { return data_; }

private:
    // Runs before the cursor moves, so a failed read reports the offset where it began.
    void need(std::uint64_t n) const
    {
        if (at_ + n > std::uint64_t(data_.size()))
            throw std::runtime_error("data ends early at " + std::to_string(at_));
    }
    // Held by reference: the array must outlive the reader.
    const QByteArray& data_;
    std::size_t at_ = 0;
};

void skipPng(Bytes& b)
{
    b.skip(8);
    for (;;) {
        const std::uint64_t length = b.unsignedBE(4);
        const std::uint64_t type = b.unsignedBE(4);
        // Passes the chunk's data and its 4-byte check value. This comes before the IEND test, so
        // the cursor ends just behind the image.
        b.skip(length + 4);
        if (type == 0x49454E44) // IEND
            return;
    }
}

void readValue(Bytes& b, const QString& path, Layout& layout);

void readUserValue(Bytes& b, const QString& name)
{
    if (name == "QPolygonF") {
        b.skip(16 * b.unsignedBE(4));
    } else if (name == "QPainterPath") {
        // A path of 2 elements takes 2 * 20 + 8 = 48 bytes after its count; an empty one has
        // nothing after it.
        const std::uint64_t count = b.unsignedBE(4);
        if (count != 0)
            b.skip(20 * count + 8);
    } else {
        throw std::runtime_error("unknown user type " + name.toStdString());
    }
}

void readValue(Bytes& b, const QString& path, Layout& layout)
{
    LayoutEntry entry;
    entry.id = std::uint32_t(b.unsignedBE(4));
    b.skip(1); // null flag
    if (entry.id == 127) {
        const std::uint64_t length = b.unsignedBE(4);
        // mid() shortens a range that runs past the end, and the skip that follows then throws.
        QByteArray name = b.data().mid(qsizetype(b.at()), qsizetype(length));
        b.skip(length);
        if (!name.endsWith('\0'))
            throw std::runtime_error("user type name without NUL");
        name.chop(1);
        entry.userType = QString::fromLatin1(name);
    }
    if (path.isEmpty())
        layout.rootId = entry.id;
    else
        layout.entries[path] = entry;
    // Children of the root get no leading slash.
    const QString prefix = path.isEmpty() ? QString() : path + "/";
    switch (entry.id) {
    case 1: b.skip(1); break;
    case 2: b.skip(4); break;
    case 6: b.skip(8); break;
    case 8: {
        const std::uint64_t n = b.unsignedBE(4);
        for (std::uint64_t i = 0; i < n; ++i) {
            const QString key = b.string();
            readValue(b, prefix + key, layout);
        }
        break;
    }
    case 9: {
        const std::uint64_t n = b.unsignedBE(4);
        for (std::uint64_t i = 0; i < n; ++i)
            readValue(b, prefix + "#" + QString::number(i), layout);
        break;
    }
    case 10: b.string(); break;
    case 12: {
        // A null byte array has this length and no contents.
        const std::uint64_t n = b.unsignedBE(4);
        if (n != 0xffffffffu)
            b.skip(n);
        break;
    }
    case 20: b.skip(32); break;
    case 26: b.skip(16); break;
    case 67: b.skip(11); break;
    case 70:
    case 73:
        if (b.unsignedBE(4) == 1)
            skipPng(b);
        break;
    case 127: readUserValue(b, entry.userType); break;
    // A value of unknown type has an unknown size, so reading can't go on past it.
    default: throw std::runtime_error("unknown type id " + std::to_string(entry.id));
    }
}

} // namespace

Layout readLayout(const QByteArray& file)
{
    Bytes b(file);
    Layout layout;
    layout.magic = std::uint32_t(b.unsignedBE(4));
    layout.version = std::int32_t(b.unsignedBE(4));
    layout.check = std::uint16_t(b.unsignedBE(2));
    readValue(b, QString(), layout);
    // Bytes after the map are not an error; the caller can compare this offset with the file's
    // size.
    layout.end = b.at();
    return layout;
}
