// Why an object's output file could not be created: told by the files'
// room (placement) and the pass alike, so it stands below both.
#pragma once

namespace tarvolen {

// Why an object's output file could not be created.
enum class OpenFailure {
  Exists,        // a file of that name is there
  NotPlainName,  // a name taken from the input holds a path separator or a drive colon
  CannotCreate,  // any other failure to create it (see the errno given)
  IsInput,       // it is a file that the run reads
  Symlink,       // overwriting: a symbolic link stands at the name (never followed)
  NotRegular,    // overwriting: a device, pipe or socket stands at the name
};

}  // namespace tarvolen
