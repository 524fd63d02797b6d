// Kernmat: the response matrix generator. Started by the modelling program with
// "DN=<detector> DT="<name>" AN=<analyzer> AT="<name>" VI=0" for an unattended run, or by a user.
// The exit status tells a waiting caller how the run ended: 0 done (and saved in an automatic run),
// 1 input missing, 3 terminated, 4 not saved, 5 an unexpected error.

#include "GeneratorMain.h"
#include "KernmatProgram.h"

int main(int argc, char** argv)
{
    return RunGeneratorProgram<TKernmatSession, TKernmatProgram>(argc, argv, QStringLiteral("Kernmat"),
                                                              TKernmatTexts::For(BuildEdition()).ApplicationTitle);
}
