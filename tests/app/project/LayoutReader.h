#pragma once
// A reader of the project layout written for the tests alone, byte by byte from the format
// (not through the application's reader): the header and, for every value of the document
// map, its path of keys ("segImg_/valid_", list items as "#0") with its type id and, for
// user types, the type name.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <stdexcept>

struct LayoutEntry {
    std::uint32_t id = 0;
    QString userType;
};

struct Layout {
    std::uint32_t magic = 0;
    std::int32_t version = 0;
    std::uint16_t check = 0;
    std::uint32_t rootId = 0;
    std::map<QString, LayoutEntry> entries; ///< by path
    std::size_t end = 0;                    ///< the offset after the document map
};

/// Throws std::runtime_error on any byte that breaks the layout.
Layout readLayout(const QByteArray& file);
