// Bovral: the detector editor. Started by the modelling program with the records to open
// ("DN=3 DT=\"HPGe 1\" DE=0", "CN=", "AN=" ...) or by a user without keys for new records.

#include "BovralProgram.h"

int main(int argc, char** argv)
{
    return bovral::RunBovral(argc, argv);
}
