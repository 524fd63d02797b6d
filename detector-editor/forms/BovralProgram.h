#pragma once
// The program entry of the detector editor: the application, its messages in windows, the language
// kept in the suite's registry, the session over the databases of the program folder, and the main
// form with its placement line in "Bovral.ini".

namespace bovral {

int RunBovral(int argc, char** argv);

} // namespace bovral
