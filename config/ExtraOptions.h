#pragma once
// Options that the classic options file has no place for, in a second file beside it,
// QuarrowExtraOptions.xml: which parts of a page links are read from. The classic file
// keeps its exact text, so earlier releases can still read it; this one has its own lock,
// the same atomic save, and a reader that takes every value it understands and the
// default for each one it does not.
#include <string>

class ExtraOptions {
public:
    static constexpr unsigned kVersion = 1;
    static constexpr const char* kFileName = "QuarrowExtraOptions.xml";
    static constexpr const char* kMutexName = "QR_XO_MUTEX_5120";
    static constexpr unsigned kMutexWaitMs = 3000;

    // Fills the record from the file at `path` (null: the default file). Never throws:
    // a missing, damaged or foreign file, or one locked for too long, gives the defaults
    // for whatever could not be read; values that can be read are kept.
    void Restore(const char* path) noexcept;

    // Writes the whole record to `path` (null: the default file, creating its folder).
    // The old file is replaced in one step; a file that cannot be written is left as it
    // was. Throws HELPERS::WException if the mutex cannot be had or the folder cannot be
    // created.
    void Save(const char* path) const;

    // The document Save writes.
    std::string ToXml() const;

    bool operator==(const ExtraOptions&) const = default;

    // Link sources beyond img src and a href, which are always read. Today's pages need
    // them, so they are on unless the user switches them off.
    bool m_bSrcset = true; // srcset of img and of source in picture
    bool m_bLazy = true;   // data-src, data-srcset, data-original, data-lazy-src
    bool m_bMedia = true;  // video, audio and source src, video poster
    bool m_bCss = false;   // background url() in style attributes and style elements (off: decorative)
};
