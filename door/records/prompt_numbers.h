#pragma once
// The numbers of the prompts in the prompt store (MXTEXT.DAT / MXTEXT.ASC),
// one place for all of them. A prompt's number is its record in the store,
// counted from 1; sysops reword prompts by number, so a number never moves.

namespace mx {

// File selections and the archive listing.
inline constexpr int kReadSelectionPrompt = 1;             // "File(s) to read ...?"
inline constexpr int kAskNestedPrompt = 2;            // "Archive to open ...?"
inline constexpr int kExtractingPrompt = 3;           // "Extracting #FILENAME# ..."
inline constexpr int kExtractedPrompt = 4;            // "done."
inline constexpr int kExtractFailedPrompt = 5;        // "failed!"
inline constexpr int kListHeaderPrompt1 = 6;          // column titles
inline constexpr int kListHeaderPrompt2 = 7;          // rule under the titles
inline constexpr int kListLinePrompt = 8;             // one entry, with #NUM#, #FILENAME# ...
inline constexpr int kListFooterSeparatorPrompt = 9;  // rule above the totals
inline constexpr int kListFooterTotalsPrompt = 10;    // totals line
inline constexpr int kPagePausePrompt = 11;           // "More: [C]ontinue, [S]top, [N]on-stop?"
inline constexpr int kWaitAtEndPrompt = 12;           // "Press [Enter] to continue"

// The text viewer.
inline constexpr int kJumpToLinePrompt = 13;    // "Jump to line (1-#TOTALLINES# ...)?"
inline constexpr int kSearchForPrompt = 14;     // "Search for?"
inline constexpr int kSearchFromPrompt = 15;    // "Search from the [C]urrent page or the [T]op?"
inline constexpr int kSearchAgainPrompt = 16;   // "Find #SEARCHTEXT# again? ..."
inline constexpr int kSearchingPrompt = 17;     // "Searching for #SEARCHTEXT# ..."
inline constexpr int kTextNotFoundPrompt = 18;  // "Text not found."
inline constexpr int kViewerStatusPrompt = 19;  // "#FILENAME# #PERCENT# [C]ont [S]top ..."

// Commands of the loop.
inline constexpr int kVirusScanQuestionPrompt = 20;  // "Scan the programs ... for viruses?"
inline constexpr int kQuitQuestionPrompt = 23;       // "Leave ... and return to the BBS?"
inline constexpr int kTestingPrompt = 24;            // "Testing the archive's integrity ..."
inline constexpr int kTestFailedPrompt = 25;         // "The integrity test found errors ..."
inline constexpr int kTestPassedPrompt = 26;         // "The integrity test found no errors."

// Marks.
inline constexpr int kMarkSelectionPrompt = 27;                // "File(s) to mark ...?"
inline constexpr int kMarkedPrompt = 28;                  // "Marked #FILENAME#"
inline constexpr int kMarkListHeaderPrompt = 29;          // "Files marked for download:"
inline constexpr int kMarkMenuPrompt = 30;                // "Marks: [A]dd, [R]emove ..."
inline constexpr int kUnmarkSelectionPrompt = 31;              // "File(s) to unmark ...?"
inline constexpr int kUnmarkedPrompt = 32;                // "Unmarked #FILENAME#"
inline constexpr int kReadNextQuestionPrompt = 33;        // "Read #FILENAME#? [Y]es, [N]o, [Q]uit"
inline constexpr int kClearMarksQuestionPrompt = 34;      // "Clear all marks?"
inline constexpr int kMarkMenuForDownloadPrompt = 35;     // the marks menu before a download

// Download: the format menu, packing, the transfer.
inline constexpr int kFormatMenuPrompt = 36;        // "Download the marked files as:"
inline constexpr int kFormatZipPrompt = 37;         // "Z  a ZIP archive"
inline constexpr int kFormatArjPrompt = 38;         // "A  an ARJ archive"
inline constexpr int kFormatLzhPrompt = 39;         // "L  an LZH archive"
inline constexpr int kFormatUnpackedPrompt = 40;    // "N  the file itself, not packed"
inline constexpr int kFormatQuitPrompt = 41;        // "Q  quit, download nothing"; "Your choice?"
inline constexpr int kPackingPrompt = 42;           // "Packing the marked files into #FILENAME# ..."
inline constexpr int kPackedPrompt = 43;            // "done."
inline constexpr int kPackFailedPrompt = 44;        // "failed!"
inline constexpr int kProtocolSelectPrompt = 45;    // "Protocol: [Z]modem ...?"
inline constexpr int kTransferStartPrompt = 46;     // "Start your download of #FILENAME# now ..."
inline constexpr int kTransferSuccessPrompt = 47;   // "File transfer successful."
inline constexpr int kTransferFailurePrompt = 48;   // "File transfer failed."
inline constexpr int kTransferRetryPrompt = 49;     // "... attempt the transfer again?"
inline constexpr int kTransferEstimatePrompt = 57;  // "Estimated transfer time [#TIME#]"
inline constexpr int kFormatUc2Prompt = 69;         // "U  a UC2 archive"

// Pictures, changes to the archive, the menu line.
inline constexpr int kPictureInfoPrompt = 50;     // "Picture #FILENAME#: #WIDTH# x #HEIGHT# ..."
inline constexpr int kDeleteQuestionPrompt = 51;  // "Delete #FILENAME# from the archive?"
inline constexpr int kDeletingPrompt = 52;        // "Deleting the chosen files ..."
inline constexpr int kDeleteSelectionPrompt = 53;      // "File(s) to delete ...?"
inline constexpr int kExpertPrompt = 54;          // the one-line command menu of expert mode
inline constexpr int kAskAddPrompt = 55;          // "Path of the file to add?"
inline constexpr int kAddingPrompt = 56;          // "Adding #FILENAME# to #ARCHIVE# ..."
inline constexpr int kVirusScanningPrompt = 58;   // "Scanning the archive's programs ..."

// The compression graph.
inline constexpr int kGraphNamePrompt = 59;      // before the entry's name
inline constexpr int kGraphLinePrompt = 60;      // before "Compress " / "Original "
inline constexpr int kGraphBarPrompt = 61;       // before the bar
inline constexpr int kGraphBuildingPrompt = 62;  // "Building the compression graph ..."

// Searching inside files.
inline constexpr int kSearchTextPrompt = 63;          // "Text to search for?"
inline constexpr int kSearchSelectionPrompt = 64;          // "File(s) to search ...?"
inline constexpr int kSearchNotFoundPrompt = 66;      // "The text was not found in this file."
inline constexpr int kSearchNextQuestionPrompt = 67;  // "Search #FILENAME#? [Y]es, [S]kip ..."
inline constexpr int kNotPlainTextPrompt = 68;        // "This file is not plain text ..."
inline constexpr int kHexDumpQuestionPrompt = 70;     // "... Show it as a hex dump?"

// Records 21, 22 and 65 are unused; the store holds 70 records.

}  // namespace mx
