#pragma once
// The texts of a program in both editions, each made once, on first use.

#include "GeneratorFrame.h"

template <class TTexts> const TTexts& TextsOfEdition(TEdition edition, TTexts (*make)(TEdition))
{
    static const TTexts english = make(TEdition::English);
    static const TTexts russian = make(TEdition::Russian);
    return edition == TEdition::Russian ? russian : english;
}
