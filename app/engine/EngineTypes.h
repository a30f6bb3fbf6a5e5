#pragma once
// The engine's types, constants and handles (SvPixelStatus, SvPixelType, SvSession, SvResult,
// ...) for the rooms above the engine room, without the facade's functions: the document and
// the views name the engine's types through this header, and reach the engine itself only
// through commands on SorvaneThread that call sorvaneFacade(). Only this room includes
// Sorvane.h, where the functions are declared.

#include <SorvaneTypes.h>
