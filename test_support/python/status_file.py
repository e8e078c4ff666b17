"""The /status/<code>/<name> answer of the tests' local HTTP servers."""
import os


def answer_status_file(handler, folder, path):
    """For a path /status/<code>/<name>: answers <code> with the bytes of the folder's file
    <name> as the body and returns True; any other path is left to the caller (False)."""
    if not path.startswith("/status/"):
        return False

    parts = path.split("/", 3)
    code, name = int(parts[2]), parts[3]
    with open(os.path.join(folder, name), "rb") as f:
        body = f.read()
    handler.send_response(code)
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)
    return True
