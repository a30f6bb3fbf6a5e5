// libFuzzer target for what reads a project file's bytes: the variant layout reader and the
// buffer PNG decoder. An input that starts with the project magic is read as a whole file
// (header skipped), any other as a bare variant; every byte array met in what was read is
// also decoded as an 8-bit and a 16-bit buffer PNG. A whole file is read a second time as a
// project load reads it: only the document's images, checked against each other first.
// Seeds: tests/app/project/corpus.
#include "io/BufferPng.h"
#include "io/VariantStream.h"
#include "model/ProjectState.h"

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
    for (int pass = 0; pass < (wholeFile ? 2 : 1); ++pass) {
        buffer.seek(wholeFile ? 10 : 0);
        QDataStream in(&buffer);
        variantstream::prepareStream(in);
        QVariant value;
        QString why;
        const variantstream::ImageSelection document = projectImageSelection(0, nullptr);
        if (variantstream::readVariant(in, &value, nullptr, pass ? &document : nullptr, &why))
            decodeByteArrays(value);
        else if (value.isValid() || in.status() == QDataStream::Ok || why.isEmpty())
            __builtin_trap(); // a refusal leaves no value and says why
    }
    return 0;
}
