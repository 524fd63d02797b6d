// GoogleTest main for tests without a QApplication: the process is sealed from the user's folders.
#include "TestIsolation.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    suite::test::SealTestProcess();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
