#include "config/ExtraOptions.h"

#include "config/SettingsFile.h"
#include "helpers/FileText.h"
#include "helpers/NamedMutex.h"

#include <pugixml.hpp>

namespace {

const char* const kRootName = "QuarrowExtraOptions";

struct BoolField {
    const char* attribute;
    bool ExtraOptions::*member;
};

// <linkSources>'s attributes, in the order they are written.
constexpr BoolField kLinkSources[] = {
    {"srcset", &ExtraOptions::m_bSrcset},
    {"lazy", &ExtraOptions::m_bLazy},
    {"media", &ExtraOptions::m_bMedia},
    {"css", &ExtraOptions::m_bCss},
};

// Only the two words the writer uses; anything else is damage and leaves the default.
void ReadBool(const pugi::xml_node& node, const char* name, bool& value)
{
    const std::string text = node.attribute(name).value();
    if (text == "true")
        value = true;
    else if (text == "false")
        value = false;
}

void ReadDocument(const std::string& text, ExtraOptions& o)
{
    pugi::xml_document doc;
    // A file cut short still gives the values before the cut: the parser keeps what it
    // built, and every value is an attribute, complete or absent.
    doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    const pugi::xml_node root = doc.child(kRootName);
    if (!root)
        return;
    // A newer release may add elements and attributes; the ones known here keep their meaning.
    const pugi::xml_node sources = root.child("linkSources");
    for (const BoolField& f : kLinkSources)
        ReadBool(sources, f.attribute, o.*f.member);
}

} // namespace

std::string ExtraOptions::ToXml() const
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
    text += kRootName;
    text += " version=\"" + std::to_string(kVersion) + "\">\n\t<linkSources";
    for (const BoolField& f : kLinkSources) {
        text += ' ';
        text += f.attribute;
        text += this->*f.member ? "=\"true\"" : "=\"false\"";
    }
    text += "/>\n</";
    text += kRootName;
    text += ">\n";
    return text;
}

void ExtraOptions::Restore(const char* path) noexcept
{
    ExtraOptions loaded;
    try {
        HELPERS::NamedMutex mutex(kMutexName);
        HELPERS::NamedMutexLock lock(mutex, kMutexWaitMs);
        if (lock.OwnsLock()) {
            const std::string file = SettingsFilePath(path, kFileName);
            std::string text;
            if (!file.empty() && HELPERS::ReadFileText(file, text) == HELPERS::FileTextResult::Read)
                ReadDocument(text, loaded);
        }
    } catch (...) {
        // No safe lock folder, or no memory: what was read so far, defaults for the rest.
    }
    *this = loaded;
}

void ExtraOptions::Save(const char* path) const
{
    SaveSettingsFile(kMutexName, kMutexWaitMs, path, kFileName, ToXml(),
                     {"Could not save extra options", "Could not create folder to save extra options!",
                      "Could not create folder to save extra options: "});
}
