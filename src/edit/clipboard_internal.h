#pragma once
// Pieces of the clipboard commands shared between their source files.
#include <string>
#include <vector>

#include "edit/clipboard.h"

namespace kv {

inline constexpr const char* kClipboardTitle = "Korvella";

void ShowClipboardError(Studio& studio, const std::string& text);
int SelectedTrackCount(const Song& song);
int FirstSelectedTrack(const Song& song);
// Bars are the object when a bar range is selected and no track is (or the selected-tracks
// mode is on).
bool BarsAreSelected(const Song& song);
// The selected bars, clipped to nothing when none: first and count.
void SelectedBars(const Song& song, int* first, int* count);

int PasteBarsAt(Studio& studio, int at, int n, bool withData, bool isInsert);
int ClearBars(Studio& studio);
int PasteTracks(Studio& studio, const std::vector<uint8_t>& clip);
int InsertTrack(Studio& studio);
int ClearTracks(Studio& studio);
int CutTracks(Studio& studio);
int CutBars(Studio& studio);

}  // namespace kv
