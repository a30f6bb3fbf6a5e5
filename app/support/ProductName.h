#pragma once

#include <QString>

/// The product's display name with its major version: the title of the program's message
/// boxes and the "%1" of many texts.
inline QString productName()
{
    return QStringLiteral("Tessaro 3");
}
