/*
 * Packs a project's user patches and their programs into one compressed file and unpacks such a
 * file again. Export builds the whole compressed block in memory and touches the disk last; import
 * inflates the whole input in memory under a size cap before the patch filter manager parses it.
 * The file overload of the import reads the bytes and passes them to the stream overload.
 */
#include "presets/ProjectFile.h"

#include "presets/FileReplace.h"

namespace vk::presets {

juce::Result exportProject(VektariMultiFilterManager& patches, const juce::String& project, const juce::File& file)
{
    if (file == juce::File())
        return juce::Result::fail("no file to export to");
    const MorvanePresetManager::IdSet ids = patches.collectUserPresetIds("Project", project);
    juce::MemoryOutputStream packed;
    {
        // Level -1 is zlib's default, and window bits 0 select the plain zlib format that the
        // import asks for with zlibFormat. The flush ends the compressed stream, so packed must
        // not be read before it.
        juce::GZIPCompressorOutputStream zlib(packed, -1, 0);
        if (const juce::Result r = patches.writePresetList(ids, zlib); r.failed())
            return r;
        zlib.flush();
    }
    return writeFileReplacing(file.withFileExtension("vxe"), packed.getData(), packed.getDataSize());
}

juce::Result importProject(VektariMultiFilterManager& patches, const juce::File& file, juce::String* projectOut)
{
    juce::MemoryBlock packed;
    if (!readFileCapped(file, kMaxProjectBytes, packed))
        return juce::Result::fail("cannot read \"" + file.getFullPathName() + "\" (missing, unreadable or too large)");
    juce::MemoryInputStream raw(packed, false);
    return importProject(patches, raw, file.getFileNameWithoutExtension(), projectOut);
}

juce::Result importProject(VektariMultiFilterManager& patches, juce::InputStream& packed, const juce::String& name,
                           juce::String* projectOut)
{
    juce::GZIPDecompressorInputStream inflater(&packed, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryBlock content;
    {
        juce::MemoryOutputStream out(content, false);
        char buffer[65536];
        for (;;) {
            const int got = inflater.read(buffer, sizeof(buffer));
            if (got <= 0)
                break;
            // Checked before the write, so content never holds more than the cap: exactly 64 MiB
            // passes, one byte more fails.
            if (out.getDataSize() + static_cast<size_t>(got) > kMaxProjectBytes)
                return juce::Result::fail("the project inflates beyond 64 MiB");
            out.write(buffer, static_cast<size_t>(got));
        }
        out.flush();
        // The block can grow ahead of the bytes written; it is cut to the real length so that the
        // parser sees no surplus bytes at the end.
        content.setSize(out.getDataSize());
    }
    juce::MemoryInputStream in(content, false);
    return patches.importProjectStream(in, name, projectOut);
}

} // namespace vk::presets
