"""./run as a developer uses it: it names the folder it serves only once the server answers, takes a
relative OSTREL_GMC_WEBROOT from where it is started, and says so when something holds the port."""

import os
import signal
import subprocess

import support

RUN = os.path.join(support.ROOT, "run")


class RunScript(support.LinuxSandboxTest):
    windows_reason = "./run starts the Linux program"

    def setUp(self):
        super().setUp()
        self.output = os.path.join(self.sandbox.path, "run.out")

    def start(self, env=None):
        with open(self.output, "w") as output:
            process = subprocess.Popen([RUN], cwd=self.sandbox.path,
                                       env=self.sandbox.environment(env),
                                       stdin=subprocess.DEVNULL, stdout=output,
                                       stderr=subprocess.STDOUT)
        self.addCleanup(self.finish, process)
        return process

    def finish(self, process):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        try:
            return process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            return process.wait()

    def lines(self, prefix):
        with open(self.output) as output:
            return [line.rstrip("\n") for line in output if line.startswith(prefix)]

    def test_names_the_folder_it_serves_once_the_server_answers(self):
        self.sandbox.web_folder("chosen", {"gmc.html": b"chosen"})
        process = self.start(env={"OSTREL_GMC_WEBROOT": "chosen"})
        support.wait_until(lambda: self.lines("Serving") or process.poll() is not None, 120,
                           "the serving line")
        self.assertTrue(support.port_accepts())
        self.assertEqual(self.lines("Serving"), [
            "Serving %s at %s (Ctrl+C stops it)" % (os.path.join(self.sandbox.path, "chosen"),
                                                   support.APP_URL)])
        self.assertEqual(support.get("/gmc.html").body, b"chosen")
        self.assertEqual(self.finish(process), 0)
        self.assertFalse(support.port_accepts())

    def test_says_so_when_a_copy_holds_the_port(self):
        self.sandbox.web_folder()
        first = support.Program(self.sandbox)
        self.addCleanup(first.stop)
        first.wait_serving()
        self.assertEqual(self.start().wait(timeout=120), 0)
        self.assertEqual(self.lines("Serving"), [])
        self.assertEqual(self.lines("Port 8012"), [
            "Port 8012 is taken: the launcher takes whatever listens there for a copy of itself and "
            "only opens %s in the browser (ss -ltnp 'sport = :8012' names what holds it)."
            % support.APP_URL])

    def test_a_folder_without_the_main_page_is_refused(self):
        os.makedirs(os.path.join(self.sandbox.path, "empty"))
        self.assertEqual(self.start(env={"OSTREL_GMC_WEBROOT": "empty"}).wait(timeout=120), 1)
        self.assertFalse(support.port_accepts())


if __name__ == "__main__":
    support.main()
