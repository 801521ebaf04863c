#!/usr/bin/python3
"""Kobu as an app for TWL files, in a real browser: python3 web/tests/app_test.py BUILD_WEB BUILD_NATIVE [SHOTS]

The page served from a host on 127.0.0.1, as a phone or a computer installs it: Chromium finds it installable (no
installability error); files shared to it arrive as the system sends them, a multipart POST to the manifest's share
target, which the offline worker answers without the host seeing it, and are converted as a pick is; files opened
with it from the file manager arrive through the launch queue as file handles (made here in the origin's private
file system), and are converted the same. Ends with "N passed, N failed".
"""

import base64
import functools
import http.server
import json
import os
import threading

from selenium.webdriver.common.by import By

from page_support import *  # noqa: F401,F403 (the browser, the tools and the checks)

with open(os.path.join(source, "examples", "old-city-walk.txt"), "rb") as f:
    walk, walk_bytes = make_twl(f.read(), "old-city-walk.twl")
legs, legs_bytes = make_twl("A | 170252 | 1100000 | 700 | \nB | 170252 | 1101000 | 0 | \n", "legs.twl")
not_twl = write("notes.twl", b"These are notes, not waypoints.\n" * 4)


def page_said():
    """What the page shows after files came in: the status, and each section's title and row count."""
    return driver.execute_script("""return { status: document.getElementById('status').textContent,
      sections: [...document.querySelectorAll('#results section.file')].map((s) =>
        [s.querySelector('h2').textContent, s.querySelectorAll('table.waypoints tbody tr').length]) };""")


# What a pick of the same files shows, from disk: the launch and the share must show the same.
open_page()
pick(walk, legs, not_twl)
picked = page_said()


class Host(http.server.SimpleHTTPRequestHandler):
    """Serves the page's folder, noting every request that reaches it."""
    seen = []

    def do_GET(self):
        Host.seen.append(("GET", self.path))
        super().do_GET()

    def do_POST(self):
        Host.seen.append(("POST", self.path))
        self.send_error(405)

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *arguments):
        pass


# A form of the host's own that posts files to the share target as the system does: multipart/form-data, the files
# under the name the manifest gives.
with open(os.path.join(source, "web", "kobu.webmanifest")) as f:
    share_target = json.load(f)["share_target"]
field = share_target["params"]["files"][0]["name"]


def with_form(folder):
    with open(os.path.join(folder, "share-form.html"), "w") as f:
        f.write(f"""<!DOCTYPE html><title>Share</title>
<form method="{share_target['method']}" action="{share_target['action']}" enctype="{share_target['enctype']}">
<input type="file" id="files" name="{field}" multiple><button id="send">Share</button></form>""")


served_folder = page_copy("app", with_form)
host = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Host, directory=served_folder))
host.daemon_threads = True
threading.Thread(target=host.serve_forever, daemon=True).start()
origin = f"http://127.0.0.1:{host.server_address[1]}"

# Launches: the launch queue's consumer, kept as the page sets it, to be handed files as the browser hands them.
driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
  if (window.LaunchQueue) {
    const setConsumer = LaunchQueue.prototype.setConsumer;
    LaunchQueue.prototype.setConsumer = function (consumer) {
      window.kobuLaunchConsumer = consumer;
      return setConsumer.call(this, consumer);
    };
  }"""})

driver.get(f"{origin}/kobu.html")
wait.until(lambda d: d.execute_async_script("""const done = arguments[0];
  navigator.serviceWorker.ready.then(() => done(true), () => done(false));"""))
driver.get(f"{origin}/kobu.html")
wait.until(lambda d: d.execute_script("return navigator.serviceWorker.controller !== null"))
wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
errors = driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}).get("installabilityErrors")
check("served from a host: installable, with no installability error", errors == [], errors)
manifest = driver.execute_cdp_cmd("Page.getAppManifest", {})
parsed = json.loads(manifest.get("data") or "{}")
check("the manifest: .twl files handled by the page, and files shared to it by a multipart POST",
      not manifest.get("errors") and parsed["file_handlers"][0]["accept"] == {"application/x-twl": [".twl"]} and
      share_target["method"] == "POST" and share_target["enctype"] == "multipart/form-data",
      [manifest.get("errors"), parsed.get("file_handlers")])

# A share of three files, as a phone's files app sends them.
Host.seen.clear()
driver.get(f"{origin}/share-form.html")
driver.find_element(By.ID, "files").send_keys("\n".join([walk, legs, not_twl]))
driver.find_element(By.ID, "send").click()
try:
    sections_done(3)
    shared = page_said()
except Exception as error:
    shared = repr(error)
check("three files shared to the page: converted, said and shown as a pick of them is", shared == picked,
      [shared, picked])
check("a share: its files never reach the host (the worker takes the POST)",
      not any(method == "POST" for method, _ in Host.seen), Host.seen)
check("a share: the page's address loses its ?shared, so that a reload is no second share",
      driver.execute_script("return location.search") == "", driver.current_url)
driver.get(f"{origin}/kobu.html?shared")
wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
check("?shared with no share behind it: nothing taken, the page ready", page_said()["sections"] == [], page_said())

# A launch: the files opened with Kobu from the file manager, as file handles.
Host.seen.clear()
driver.get(f"{origin}/kobu.html")
wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
consumer = driver.execute_script("return typeof window.kobuLaunchConsumer")
check("the page takes launches: its consumer set on the launch queue", consumer == "function", consumer)
def launch(*entries):
    """Hands the page's launch consumer file handles of these files, as the browser does, and waits for their
    sections: what the page then shows."""
    files = [[os.path.basename(path), base64.b64encode(data).decode()] for path, data in entries]
    handed = driver.execute_async_script("""const [files, done] = arguments;
      (async () => {
        const folder = await navigator.storage.getDirectory();
        const handles = [];
        for (const [name, text] of files) {
          const handle = await folder.getFileHandle(name, { create: true });
          const writer = await handle.createWritable();
          await writer.write(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
          await writer.close();
          handles.push(handle);
        }
        window.kobuLaunchConsumer({ files: handles, targetURL: location.href });
        return 'handed';
      })().then(done, (error) => done(String(error)));""", files)
    try:
        sections_done(len(entries))
        return page_said()
    except Exception as error:
        return [handed, repr(error)]


launched = launch((walk, walk_bytes), (legs, legs_bytes), (not_twl, open(not_twl, "rb").read()))
check("three files opened with the page from the file manager: converted, said and shown as a pick of them is",
      launched == picked, [launched, picked])
driver.get(f"{origin}/kobu.html")
wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
one = launch((walk, walk_bytes))
check("one file opened with the page from the file manager: its section, as a pick of it shows",
      isinstance(one, dict) and one["sections"] == [s for s in picked["sections"] if s[0].startswith("old-city-walk")],
      one)
check("a launch: nothing asked of the host but the page's own files",
      all(method == "GET" for method, _ in Host.seen), Host.seen)

host.shutdown()
finish()
