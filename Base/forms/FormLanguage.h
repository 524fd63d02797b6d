#pragma once
// The language of the shared windows' texts (TFormLanguage). Each window keeps the texts of both
// languages beside itself and takes the language when it is built; programs that switch at run
// time hold it in their TLanguageSwitch.

#include "LanguageSwitch.h"
