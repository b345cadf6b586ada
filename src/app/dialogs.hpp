// The conversion's panels: the screen side of a conversion run.
#pragma once

#include "convert/pass/interaction.hpp"

namespace tarvolen {

// Holds no data of its own: what is drawn lives on the screen. progress() therefore has to come
// before spin(), completion() and end_of_file(), which write into the panel it draws.
class ScreenInteraction final : public Interaction {
 public:
  void restore_backdrop() override;
  OutputMode summary(const std::string& symfile, std::int64_t numgroups,
                     std::int64_t numobjects) override;
  std::string output_name() override;
  // The second choice depends on `why`: Overwrite for Exists, Skip for the other reasons.
  FileExistsAnswer file_exists(const std::string& out_name, OpenFailure why, int err) override;
  void progress(std::string_view name_token, const std::string& out_name) override;
  void spin(char frame) override;
  void completion(const std::string& out_name) override;
  void end_of_file(std::int64_t skipped) override;
  void error(const ErrorReport& report) override;
  void working(std::uint64_t done, std::uint64_t total) override;
};

}  // namespace tarvolen
