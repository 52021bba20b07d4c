"""A PATH under which starting the launcher opens no browser, for the benchmarks."""
import os


def quiet_path(base):
    """A PATH whose xdg-open does nothing, so starting the launcher opens no browser."""
    folder = os.path.join(base, "bin")
    os.makedirs(folder, exist_ok=True)
    opener = os.path.join(folder, "xdg-open")
    with open(opener, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(opener, 0o755)
    return folder + os.pathsep + os.environ["PATH"]
