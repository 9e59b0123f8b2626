// The stage source text of pomporo-stage (a legend character per cell, layer
// by layer, with the header lines size, time, facing and title), and the
// summary and warnings of `pomporo-stage info`. Pure functions over memory;
// the tool and the editor do the files.
#pragma once

#include <string>
#include <vector>

#include "stage/stage_file.h"

// Text -> image. On failure returns false with `error` as "FILE:LINE: message".
bool parseStageSource(const std::string& text, const std::string& fileName, StageImage& out, std::string& error);
// Image -> text; parseStageSource gives the same image back.
std::string writeStageSource(const StageImage& stage);

// The summary and warnings of `info`.
std::string describeStage(const StageImage& stage, std::vector<std::string>& warnings);
// Warnings only (also given by compile).
std::vector<std::string> stageWarnings(const StageImage& stage);
