#pragma once
// The engine's types, constants and handles (SvPixelStatus, SvPixelType, SvSession, SvResult,
// ...) for the rooms above the engine room. Only this room includes the facade Sorvane.h: the
// document and the views name the engine's types through this header, and reach the engine
// itself only through commands on SorvaneThread that call sorvaneFacade().

#include <Sorvane.h>
