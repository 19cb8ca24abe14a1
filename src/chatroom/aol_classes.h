#pragma once
// The window classes of the chat client's window tree, as the driver searches
// it and as the simulated client builds it.
#include <string_view>

namespace zolva::aol {

inline constexpr std::string_view kFrameClass = "AOL Frame25";
inline constexpr std::string_view kMdiClientClass = "MDIClient";
inline constexpr std::string_view kChildClass = "AOL Child";
inline constexpr std::string_view kRichTextClass = "RICHCNTL";
inline constexpr std::string_view kListboxClass = "_AOL_Listbox";
inline constexpr std::string_view kIconClass = "_AOL_Icon";
inline constexpr std::string_view kStaticClass = "_AOL_Static";
// A document window is a chat room when it has a child of each of these.
inline constexpr std::string_view kMarkerClasses[] = {kRichTextClass, kListboxClass, kIconClass,
                                                      kStaticClass};

}  // namespace zolva::aol
