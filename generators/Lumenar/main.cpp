// Lumenar: the physical spectrum generator. Started by the modelling program with
// "CN=<configuration> ON=<object>" (and "VI=0 CALC=1" for an unattended run) or by a user.
// The exit status tells a waiting caller how the run ended: 0 done (and saved in an automatic
// run), 1 input missing, 2 library error, 3 terminated, 4 not saved,
// 5 an unexpected error.

#include "GeneratorMain.h"
#include "LumenarProgram.h"

int main(int argc, char** argv)
{
    return RunGeneratorProgram<TLumenarSession, TLumenarProgram>(argc, argv, QStringLiteral("Lumenar"),
                                                              TLumenarTexts::For(BuildEdition()).ApplicationTitle);
}
