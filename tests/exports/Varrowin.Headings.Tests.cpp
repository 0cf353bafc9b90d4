// The heading of every export's failure box, through the real Varrowin.dll:
// each of the 145 exports, made to fail in one way, shows its own signature,
// the file "Varrowin" and its own line above the failure it caught, and
// gives its failure value.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "AreaBytes.h"
#include "ExportFailures.h"
#include "ExportTable.h"
#include "FailureText.h"
#include "MessageBoxCapture.h"

namespace {

using namespace ExportFailures;

// What the uniform failure of each export raises inside it.
std::wstring InnerFailure(const ExportTable::Entry& entry, const std::wstring& shown)
{
    if (std::string(entry.name) == "MemoryInit")
        return TestSupport::ExpectedFailure(
            shown,
            "void __cdecl MT::Memory::InitMemory(const unsigned long,const unsigned long,const unsigned long)",
            "MT.Memory", L"Неверно задано количество копий пользовательских классов: допустимо от 0 до 65535.");
    return TestSupport::ExpectedFailure(shown, CommutationSignature, "MT.Memory", ScopeText);
}

TEST(ExportHeadings, EveryExportReportsUnderItsOwnSignatureAndLine)
{
    std::set<std::string> names;
    for (const ExportTable::Entry& entry : ExportTable::Exports) {
        SCOPED_TRACE(entry.name);
        names.insert(entry.name);
        TestSupport::MessageBoxCapture boxes;
        EXPECT_EQ(entry.call(entry.name, ExportTable::UniformFailure()), static_cast<std::uint64_t>(entry.failure));
        const auto calls = boxes.Calls();
        if (calls.size() != 1u) {
            ADD_FAILURE() << calls.size() << " boxes";
            continue;
        }
        const TestSupport::MessageBoxCall& box = calls[0];
        const std::wstring heading = TestSupport::ExportBoxText(entry.signature, entry.line, L"") + L"\n";
        EXPECT_EQ(box.text.substr(0, heading.size()), heading);
        EXPECT_EQ(box.text, TestSupport::ExportBoxText(entry.signature, entry.line, InnerFailure(entry, box.text)));
        EXPECT_EQ(box.style, Utils::MessageBoxStyleError);
        EXPECT_EQ(box.caption, L"Varrowin.dll");
    }
    EXPECT_EQ(names.size(), 145u) << "every export once";
}

}  // namespace
