#pragma once
// The command line the application object is made with in these tests: the program's name alone.

inline int argCount = 1;
inline char programName[] = "tessaro3";
inline char* arguments[] = {programName, nullptr};
