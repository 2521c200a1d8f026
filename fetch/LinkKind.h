#pragma once
#include <cstdint>
#include <string_view>

// Where a link came from in the page.
enum LinkKind : std::int32_t {
    LK_NONE = 0,   // no more links
    LK_IMAGE = 1,  // an image: img src, srcset candidates, lazy-load attributes, CSS backgrounds
    LK_ANCHOR = 2, // href of an a tag
    LK_MEDIA = 3,  // a video or audio file
};

// Which part of the markup a link was read from. Each is a bit, so that a set of them
// says which parts the extractor reads.
enum LinkSource : std::uint32_t {
    LS_NONE = 0,
    LS_IMG_SRC = 1 << 0, // src of img
    LS_A_HREF = 1 << 1,  // href of a
    LS_SRCSET = 1 << 2,  // every candidate of srcset on img and on source in picture
    LS_LAZY = 1 << 3,    // data-src, data-srcset, data-original, data-lazy-src
    LS_MEDIA = 1 << 4,   // video and audio src and poster, source src
    LS_CSS = 1 << 5,     // url() of background declarations in style attributes and style elements
};

using LinkSources = std::uint32_t;

// The two sources every earlier version read; with only these the links are exactly theirs.
constexpr LinkSources kClassicLinkSources = LS_IMG_SRC | LS_A_HREF;
// The sources a user can switch off and on.
constexpr LinkSources kOptionalLinkSources = LS_SRCSET | LS_LAZY | LS_MEDIA | LS_CSS;
constexpr LinkSources kAllLinkSources = kClassicLinkSources | kOptionalLinkSources;

// "image", "anchor", "media"; "none" for LK_NONE or another value.
constexpr const char* LinkKindName(LinkKind kind)
{
    return kind == LK_IMAGE ? "image" : kind == LK_ANCHOR ? "anchor" : kind == LK_MEDIA ? "media" : "none";
}

// "img-src", "a-href", "srcset", "lazy", "media", "css"; "none" for anything else. These are
// the names the command line and its --list and --json output use.
constexpr const char* LinkSourceName(LinkSource source)
{
    switch (source) {
    case LS_IMG_SRC: return "img-src";
    case LS_A_HREF: return "a-href";
    case LS_SRCSET: return "srcset";
    case LS_LAZY: return "lazy";
    case LS_MEDIA: return "media";
    case LS_CSS: return "css";
    default: return "none";
    }
}

// The source with that name (exact, lower case), or LS_NONE.
constexpr LinkSource LinkSourceFromName(std::string_view name)
{
    for (LinkSource s : {LS_IMG_SRC, LS_A_HREF, LS_SRCSET, LS_LAZY, LS_MEDIA, LS_CSS})
        if (name == LinkSourceName(s))
            return s;
    return LS_NONE;
}
