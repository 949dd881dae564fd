"""What the test file systems beside it share."""
import os
import subprocess
import threading
import time


def unmount_when_orphaned(mountpoint):
    """Ends the file system with the test that started it, however that ends."""
    def watch():
        parent = os.getppid()
        while os.getppid() == parent:
            time.sleep(0.2)
        subprocess.run(["fusermount3", "-u", "-z", mountpoint], check=False)
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()
