#include <gtest/gtest.h>

#include "ChildProcess.h"

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (TestSupport::RunChildIfAsked(exitCode))
        return exitCode;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
