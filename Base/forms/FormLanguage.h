#pragma once
// The language of the shared windows' texts. Each window keeps the texts of both languages beside
// itself and takes the language when it is built.

enum class TFormLanguage
{
    English,
    Russian
};
