"""The local model from the real page: install from a loopback fixture, start, chat, stop."""
import hashlib
import http.server
import io
import os
import signal
import threading
import zipfile

from harness import BUILD, ROOT, check, desktop_test

APP_CHUNK = next(n for n in os.listdir(os.path.join(ROOT, "dist", "assets")) if n.startswith("app-") and n.endswith(".js"))
IMPORT = "const { platform } = await import('/assets/%s');" % APP_CHUNK


def runtime_archive():
    """A runtime archive laid out like the release's: the server program and a library in a subfolder."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        with open(os.path.join(BUILD, "fake_llama_server"), "rb") as f:
            info = zipfile.ZipInfo("llama-bin/build/bin/llama-server")
            info.external_attr = 0o100755 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, f.read())
        z.writestr("llama-bin/build/bin/libggml.so", b"\x7fELF not really")
        z.writestr("llama-bin/build/bin/libggml-rpc.so", b"rpc")
        z.writestr("llama-bin/LICENSE", b"license")
    return buf.getvalue()


class Fixture:
    def __init__(self, files):
        files = dict(files)

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = files.get(self.path.split("?")[0])
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server.server_address[1], path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def logged_pids(log):
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return [int(line.split()[1]) for line in f if line.startswith("pid: ")]


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except FileNotFoundError:
        return False


@desktop_test
def test_install_start_chat_stop(s):
    archive = runtime_archive()
    model = b"GGUF" + os.urandom(300_000)
    fixture = Fixture({"/runtime.zip": archive, "/model.gguf": model})
    log = os.path.join(s.root, "llama.log")
    try:
        app = s.start(extra_env={
            "NYSK_RUNTIME_URL": fixture.url("/runtime.zip"),
            "NYSK_RUNTIME_SHA256": hashlib.sha256(archive).hexdigest(),
            "NYSK_MODEL_URL": fixture.url("/model.gguf?download=true"),
            "FAKE_LLAMA_LOG": log,
            "FAKE_LLAMA_HEALTH_DELAY_MS": "700",
            "no_proxy": "127.0.0.1,localhost",
        })
        before = app.eval("main", IMPORT + "return await platform.localAi.status()")
        check(before == {"runtime_ready": False, "model_ready": False, "running": False,
                         "base_url": "http://127.0.0.1:18081"}, "nothing installed yet: %s" % before)

        got = app.eval("main", IMPORT + """
            const events = [];
            const off = platform.localAi.onProgress((stage, percent) => events.push([stage, percent]));
            try { await platform.localAi.install(); } catch (e) { return {error: String(e)}; } finally { off(); }
            return {events, status: await platform.localAi.status()};""")
        check("error" not in got, "the install succeeds: %s" % got)
        stages = [e[0] for e in got["events"]]
        check(stages[-1] == "done" and stages.count("done") == 1, "one done event at the end: %s" % stages[-5:])
        check("runtime" in stages and "model" in stages, "progress of both files: %s" % sorted(set(stages)))
        check(got["status"]["runtime_ready"] and got["status"]["model_ready"], "installed: %s" % got["status"])
        runtime = os.path.join(s.data_dir, "local-ai", "runtime")
        check(sorted(os.listdir(runtime)) == ["libggml.so", "llama-server"], "unpacked: %s" % os.listdir(runtime))
        with open(os.path.join(s.data_dir, "local-ai", "model.gguf"), "rb") as f:
            check(f.read() == model, "the model is stored whole")

        base = app.eval("main", IMPORT + "return await platform.localAi.start()")
        check(base == "http://127.0.0.1:18081", "the start answers the address: %r" % base)
        check(app.eval("main", IMPORT + "return (await platform.localAi.status()).running"), "running")
        check(app.eval("main", IMPORT + "return await platform.localAi.start()") == base, "a second start answers")
        check(len(logged_pids(log)) == 1, "one server process: %s" % logged_pids(log))
        with open(log) as f:
            text = f.read()
        check("--port 18081 --host 127.0.0.1 -c 4096 --jinja --no-webui" in text, "server arguments: %s" % text)
        check("cwd: " + os.path.realpath(runtime) in text, "works in the runtime folder: %s" % text)

        reply = app.eval("main", """
            const res = await fetch('%s/v1/chat/completions', {method: 'POST',
              headers: {'Content-Type': 'application/json'},
              body: JSON.stringify({model: 'local', stream: true, messages: [{role: 'user', content: '你好'}]})});
            const reader = res.body.getReader();
            const dec = new TextDecoder();
            let text = '', chunks = 0, done = false;
            for (;;) {
              const r = await reader.read();
              if (r.done) break;
              chunks++;
              text += dec.decode(r.value, {stream: true});
            }
            let content = '';
            for (const line of text.split('\\n')) {
              if (!line.startsWith('data: ')) continue;
              const data = line.slice(6);
              if (data === '[DONE]') { done = true; continue; }
              content += JSON.parse(data).choices[0].delta.content ?? '';
            }
            return {status: res.status, type: res.headers.get('content-type'), content, done, chunks};""" % base)
        check(reply["status"] == 200 and reply["type"].startswith("text/event-stream"), "a stream: %s" % reply)
        check(reply["content"] == "你好,我是离线模型。" and reply["done"], "the streamed reply: %s" % reply)

        pid = logged_pids(log)[0]
        check(app.eval("main", IMPORT + "return await platform.localAi.stop()") is None, "stop answers null")
        s.wait_for(lambda: not alive(pid), "the server process is gone")
        check(app.eval("main", IMPORT + "return await platform.localAi.stop()") is None, "a second stop answers null")
        check(not app.eval("main", IMPORT + "return (await platform.localAi.status()).running"), "not running")
    finally:
        for pid in logged_pids(log):
            if alive(pid):
                os.kill(pid, signal.SIGKILL)
        fixture.close()
