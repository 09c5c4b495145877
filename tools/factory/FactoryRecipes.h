#pragma once
// The recipes of the factory library: programs and patches written as text,
// parsed here and turned into preset files by FactoryBuilder.
//
// The text is read line by line; "#" starts a comment, blank lines are
// ignored, and a value with spaces is written in double quotes:
//
//   program U_1001 "Deep Sub"
//     type Bass                        one of the program schema's types
//     characteristics Dark Simple      0 to 3 values of the schema
//     pitch 261.63                     Hz of note 60, or: pitch unpitched
//     set UOsc1Wav 0.5                 a slot by its short name, value 0..1
//     set ULpfSlop 1/2                 step k of n: the middle, (k + 0.5) / n
//   end
//
//   patch U_2001 "Split Bass Lead"
//     programs U_1001 U_1002           Program1 (upper), Program2 (lower)
//     mode Split                       Whole, Dual or Split
//     split 60                         first key of the upper layer (Split)
//     level 0.8                        the patch volume
//     set ...                          patch-level slots (effects, arpeggiator)
//     pitch 261.63                     optional: note 60 of the patch
//   end
//
//   memories U_2001 U_2002 ...         the 16 memories; the first starts up
//
// Settings are applied in their order, so an effect's type comes before its
// controls (whose names follow the type).
#include <string>
#include <vector>

namespace vk::factory {

struct Setting {
    std::string name;
    float value = 0.0f;
    int line = 0;
};

struct ProgramRecipe {
    std::string id;
    std::string name;
    std::string type;
    std::vector<std::string> characteristics;
    double pitchHz = 0.0; // of note 60; 0: unpitched
    std::vector<Setting> settings;
    int line = 0;
};

struct PatchRecipe {
    std::string id;
    std::string name;
    std::string program1; // upper layer
    std::string program2; // lower layer
    std::string mode = "Whole";
    int split = 60;
    float level = -1.0f; // below 0: the default volume
    std::vector<Setting> settings;
    double pitchHz = -1.0; // below 0: not stated (the upper program's); 0 unpitched
    int line = 0;
};

struct Library {
    std::vector<ProgramRecipe> programs;
    std::vector<PatchRecipe> patches;
    std::vector<std::string> memories;

    const ProgramRecipe* findProgram(const std::string& id) const;
};

// Parses recipe text into library (appending); false with a message naming
// the source and line on the first error.
bool parseRecipes(const std::string& text, const std::string& source, Library& library, std::string& error);
// Reads and parses a file.
bool readRecipeFile(const std::string& path, Library& library, std::string& error);
// Checks the library as a whole: ids "U_" + 1..999999999 without leading
// zeros and unique, types and characteristics from the schema (0-3 each),
// patches naming existing programs, modes, memories naming patches (16).
bool checkLibrary(const Library& library, std::string& error);

// Whether id is "U_" followed by a number 1..999,999,999 without leading
// zeros.
bool isFactoryId(const std::string& id);

} // namespace vk::factory
