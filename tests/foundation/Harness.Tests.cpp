/*
 * Checks the harness: the process runs with ANSI code page 1251, and RunChild starts this program
 * running the named TEST_CHILD body and returns what it returned.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "ChildProcess.h"

TEST_CHILD(AnswerSeven) { return arguments.size() == 1 && arguments[0] == L"a \"b\" c\\" ? 7 : 1; }

TEST(Harness, RunsUnderWineWithPinnedCodePage)
{
    EXPECT_EQ(GetACP(), 1251u);
}

TEST(Harness, StartsAChildProcessOfItself)
{
    EXPECT_EQ(TestSupport::RunChild(L"AnswerSeven", {L"a \"b\" c\\"}), 7);
}
