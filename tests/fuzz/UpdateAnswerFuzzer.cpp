// libFuzzer entry point for the update service's answer: the input is the
// body as it arrives from the network, decoded and parsed as a check does,
// then shown as the notice would show it.  A crash, a hang, a sanitizer
// report or a framework assertion counts as a finding.

#include "toolkit/UpdateChecker.h"

#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    orlix::fuzz::startFrameworkOnce();

    // Answers as the service gives them, in each encoding a check reads.
    const juce::String answer (R"({"latest":"1.4.0","page":"https://www.corvellaudio.com/orlix","download":{"linux":"https://www.corvellaudio.com/orlix.deb","win":"https://www.corvellaudio.com/orlix.exe"}})");
    const auto utf8 = answer.toStdString();
    orlix::fuzz::writeSeed ("answer-utf8", utf8.data(), utf8.size());

    const auto withMark = "\xEF\xBB\xBF" + utf8;
    orlix::fuzz::writeSeed ("answer-utf8-mark", withMark.data(), withMark.size());

    std::string utf16 = "\xFF\xFE";
    for (const auto c : utf8)
        utf16 += std::string { c, '\0' };
    orlix::fuzz::writeSeed ("answer-utf16", utf16.data(), utf16.size());

    const std::string older = R"({"winVersion":"1.2.0","version":"1.2","notes":[1,2.5e3,-4,true,null]})";
    orlix::fuzz::writeSeed ("answer-keys", older.data(), older.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const orlix::fuzz::RunningInput running;

    const auto text = corvell::updates::decodeAnswer (data, size);
    const auto info = corvell::updates::parseAnswer (text, corvell::updates::productIdentifier, "1.3.0");
    const auto notice = corvell::updates::computeNotice (info, {});
    (void) corvell::updates::downloadPageAddress (info);
    (void) notice.shortText.length();
    (void) corvell::updates::compareVersions (info.latestVersion, "1.3.0");
    return 0;
}
