#pragma once
// The one-shot view of a file that is no archive (or is missing): a GIF
// picture's facts, any other file as text; then the visit ends.
namespace mx {

class Visit;

void DirectView(Visit& visit);

}  // namespace mx
