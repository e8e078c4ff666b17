"""A folder of this run's own for the engine's per-user files (QUOR_APPDATA_DIR), which the
programs the run starts inherit: their settings never go into the user's own folder."""
import atexit
import os
import shutil
import tempfile


def use_own_app_data(prefix):
    """Points QUOR_APPDATA_DIR at a new folder, removed when the run ends, and returns it."""
    folder = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, folder, True)
    os.environ["QUOR_APPDATA_DIR"] = folder
    return folder
