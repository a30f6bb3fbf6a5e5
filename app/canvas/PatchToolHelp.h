#pragma once

#include <QString>

/// A Patch tool's help: the text and the learn-more link of the Patches page.
QString patchToolHelp(const QString& text);
