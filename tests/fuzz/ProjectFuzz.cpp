// libFuzzer target for what reads a project file's bytes: the variant layout reader and the
// buffer PNG decoder. An input that starts with the project magic is read as a whole file
// (header skipped), any other as a bare variant; every byte array met in what was read is
// also decoded as an 8-bit and a 16-bit buffer PNG. Seeds: project files the tests write.
#include "io/BufferPng.h"
#include "io/VariantStream.h"

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>

#include <cstdint>

namespace {

void decodeByteArrays(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        RgbaBuffer8 eight;
        RgbaBuffer16 sixteen;
        decodeRgbaPng(value.toByteArray(), eight);
        decodeRgbaPng(value.toByteArray(), sixteen);
        break;
    }
    case QMetaType::QVariantMap:
        for (const QVariant& item : value.toMap())
            decodeByteArrays(item);
        break;
    case QMetaType::QVariantList:
        for (const QVariant& item : value.toList())
            decodeByteArrays(item);
        break;
    default: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Exactly as long as the data: a read past the end is an AddressSanitizer report.
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool wholeFile = size >= 10 && qFromBigEndian<quint32>(data) == 0x08E11602u;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    if (wholeFile)
        buffer.seek(10);
    QDataStream in(&buffer);
    variantstream::prepareStream(in);
    QVariant value;
    if (variantstream::readVariant(in, &value))
        decodeByteArrays(value);
    else if (value.isValid() || in.status() == QDataStream::Ok)
        __builtin_trap(); // a refusal leaves no value and says so
    return 0;
}
