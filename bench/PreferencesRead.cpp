// What reading the editor's preferences ("plugin.prefs") costs the editor's
// opening: the preferences object made from a file as the editor makes it
// (the file read, parsed, cut to the cap and held), timed on the wall clock
// and on the thread's CPU clock, the median of the runs.
//
//   vk_prefs_read [--runs N] [--keep DIR] [FILE ...]
//
// Without files it makes these in a temporary folder (DIR with --keep):
//
//   binary 1 MiB       18,069 entries of 58 bytes (the last one longer)
//   binary short       140,000 entries of 7 bytes, 0.93 MiB
//   compressed         "CPRP" and a zlib stream of 115,000 entries of 21
//                      bytes, 300 KB (2.3 MiB inflated, of which 1 MiB is
//                      read)
//   XML                20,000 VALUE elements, 0.93 MiB
//
// and prints a line a file: its size, the form it was read in, whether it
// was cut, the median wall and CPU milliseconds and the worst wall time.
// The standard output also holds the preferences' own lines (a cut).
#include "bench/ProcessorFlags.h"

#include "gui/kit/EditorEnvironment.h"
#include "gui/kit/EditorPreferences.h"

#include <juce_core/juce_core.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Made {
    std::string name;
    juce::MemoryBlock bytes;
};

void appendString(juce::MemoryOutputStream& out, const std::string& text)
{
    out.write(text.data(), text.size());
    out.writeByte(0);
}

juce::MemoryBlock binaryForm(const std::vector<std::pair<std::string, std::string>>& entries, bool withMagic)
{
    juce::MemoryOutputStream out;
    if (withMagic)
        out.write("PROP", 4);
    out.writeInt(static_cast<int>(entries.size()));
    for (const auto& [key, value] : entries) {
        appendString(out, key);
        appendString(out, value);
    }
    return out.getMemoryBlock();
}

// Four base-36 digits: 1,679,616 short keys.
std::string shortKey(int i)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string key(4, '0');
    for (int d = 3; d >= 0; --d, i /= 36)
        key[static_cast<size_t>(d)] = digits[i % 36];
    return key;
}

std::vector<Made> makeFiles()
{
    std::vector<Made> files;
    {
        // 8 + 18,069 x 58 bytes, the last value padded to 1 MiB.
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < 18069; ++i)
            entries.emplace_back("Entry" + std::to_string(100000 + i), std::string(45, 'x'));
        entries.back().second.append(1024 * 1024 - 8 - 18069 * 58, 'y');
        files.push_back({"binary 1 MiB", binaryForm(entries, true)});
    }
    {
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < 140000; ++i)
            entries.emplace_back(shortKey(i), "1");
        files.push_back({"binary short", binaryForm(entries, true)});
    }
    {
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < 115000; ++i)
            entries.emplace_back("WidgetState" + std::to_string(1000000 + i), "0");
        const juce::MemoryBlock plain = binaryForm(entries, false);
        juce::MemoryOutputStream out;
        out.write("CPRP", 4);
        {
            juce::GZIPCompressorOutputStream zipped(out, 9);
            zipped.write(plain.getData(), plain.getSize());
        }
        files.push_back({"compressed", out.getMemoryBlock()});
    }
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
        for (int i = 0; i < 20000; ++i)
            xml += "  <VALUE name=\"Entry" + std::to_string(100000 + i) + "\" val=\"" + std::string(12, 'x') + "\"/>\n";
        xml += "</PROPERTIES>\n";
        files.push_back({"XML", juce::MemoryBlock(xml.data(), xml.size())});
    }
    return files;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

const char* formName(vk::gui::PreferencesForm form)
{
    using vk::gui::PreferencesForm;
    switch (form) {
    case PreferencesForm::Missing:
        return "missing";
    case PreferencesForm::Binary:
        return "binary";
    case PreferencesForm::CompressedBinary:
        return "compressed";
    case PreferencesForm::Xml:
        return "XML";
    case PreferencesForm::Damaged:
        return "refused";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    juce::File keep;
    std::vector<juce::File> given;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep" && i + 1 < argc)
            keep = juce::File(juce::String(argv[++i]));
        else if (!a.empty() && a[0] != '-')
            given.push_back(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(a)));
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--keep DIR] [FILE ...]\n", argv[0]);
            return 2;
        }
    }
    std::printf("processor: %s\n", vk::bench::processorFlags().c_str());

    const juce::File folder
        = keep != juce::File()
              ? keep
              : juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("vk_prefs_read", "");
    folder.createDirectory();
    std::vector<std::pair<std::string, juce::File>> files;
    if (given.empty()) {
        for (const Made& m : makeFiles()) {
            std::string fileName = m.name;
            std::replace(fileName.begin(), fileName.end(), ' ', '-');
            const juce::File file = folder.getChildFile(juce::String(fileName) + ".prefs");
            if (!file.replaceWithData(m.bytes.getData(), m.bytes.getSize())) {
                std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
            files.emplace_back(m.name, file);
        }
    } else {
        for (const juce::File& f : given)
            files.emplace_back(f.getFileName().toStdString(), f);
    }

    const vk::gui::EditorEnvironment environment;
    for (const auto& [name, file] : files) {
        std::vector<double> wall, cpu;
        vk::gui::PreferencesForm form = vk::gui::PreferencesForm::Missing;
        bool cut = false;
        for (int r = 0; r < runs; ++r) {
            const double cpu0 = threadCpuMs();
            const auto t0 = std::chrono::steady_clock::now();
            {
                const vk::gui::EditorPreferences preferences(file, environment);
                wall.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                cpu.push_back(threadCpuMs() - cpu0);
                form = preferences.loadedForm();
                cut = preferences.wasCut();
            }
        }
        std::sort(wall.begin(), wall.end());
        std::sort(cpu.begin(), cpu.end());
        std::printf("%-14s %9lld bytes  %-10s %-4s  wall %9.2f ms  cpu %9.2f ms  worst wall %9.2f ms  (%d runs)\n",
                    name.c_str(), static_cast<long long>(file.getSize()), formName(form), cut ? "cut" : "",
                    wall[wall.size() / 2], cpu[cpu.size() / 2], wall.back(), runs);
        std::fflush(stdout);
    }
    if (keep == juce::File())
        folder.deleteRecursively();
    return 0;
}
