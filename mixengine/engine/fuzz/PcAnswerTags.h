#pragma once
// The RECORD tags that carry the console side's answers for the PC client (CPcAnswers), which
// the PcAnswers target drives and its seeds cover one by one.

namespace korvane::fuzz {

inline constexpr int kPcAnswerTags[] = {72,  73,  78,  79,  80,  81,  82,  84,  85,  88,  89,  90,  91,  93,  94,
                                        96,  103, 108, 113, 118, 119, 121, 124, 125, 126, 127, 128, 129, 130, 131,
                                        133, 134, 135, 142, 143, 145, 146, 148, 149, 150, 151, 152, 153, 154};

}  // namespace korvane::fuzz
