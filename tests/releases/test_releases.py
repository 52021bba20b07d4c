"""The releases as a user gets them: built once by tools/package into build/releases/dist, then
unpacked, installed and run. The Debian package runs from an unpacked root, the MSI is installed and
removed under Wine in a prefix of its own, signing uses a throwaway certificate, and a second build of
the Windows program in another folder must give the same bytes.

Needs port 8012 and, for the MSI, an X display ($DISPLAY).
"""

import hashlib
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
from xml.etree import ElementTree

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import support  # noqa: E402

WORK = ROOT / "build" / "releases"
DIST = WORK / "dist"
VERSION = subprocess.run([ROOT / "tools" / "version"], stdout=subprocess.PIPE, text=True,
                         check=True).stdout.strip()
NAME = "ostrel-gmc-" + VERSION
ZIP = DIST / (NAME + "-win64.zip")
MSI = DIST / (NAME + "-win64.msi")
CHECKSUMS = DIST / (NAME + "-win64-sha256.txt")
UPGRADE_CODE = "{20150389-09D2-4EE1-B01F-E6ABCE43D2CD}"
WEBAPP = ROOT / "webapp"
PACKAGING_OUTPUT = ""
# What the Windows program may import: libraries of Windows itself, never a runtime DLL of the compiler.
WINDOWS_SYSTEM_DLLS = {"ADVAPI32.DLL", "BCRYPT.DLL", "COMCTL32.DLL", "GDI32.DLL", "KERNEL32.DLL",
                       "MSVCRT.DLL", "MSWSOCK.DLL", "OLE32.DLL", "SHELL32.DLL", "USER32.DLL",
                       "WS2_32.DLL"}


def run(command, check=True, **kwargs):
    """Runs a command and returns its result, output and errors together as text. They go through a
    file, not a pipe: the wineserver and the Wine system processes that a wine command may start
    outlive it and would hold a pipe open until the time limit."""
    with tempfile.TemporaryFile() as output:
        result = subprocess.run([str(part) for part in command], stdout=output,
                                stderr=subprocess.STDOUT, **kwargs)
        output.seek(0)
        result.stdout = output.read().decode("utf-8", "replace")
    if check and result.returncode != 0:
        raise AssertionError("%s ended with %d:\n%s" % (command, result.returncode, result.stdout))
    return result


def setUpModule():
    global PACKAGING_OUTPUT
    shutil.rmtree(DIST, ignore_errors=True)
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith("OSTREL_GMC_SIGN")}
    PACKAGING_OUTPUT = run([ROOT / "tools" / "package", DIST], env=environment, timeout=900).stdout


def files_under(folder):
    """Maps each file's path relative to `folder` to its bytes."""
    folder = pathlib.Path(folder)
    return {path.relative_to(folder).as_posix(): path.read_bytes()
            for path in folder.rglob("*") if path.is_file()}


def version_string(exe_bytes, key):
    """The value of a StringFileInfo entry in the exe's version resource (UTF-16LE, zero-ended)."""
    marker = key.encode("utf-16-le") + b"\0\0"
    start = exe_bytes.find(marker)
    if start < 0:
        return None
    start += len(marker)
    while exe_bytes[start:start + 2] == b"\0\0":  # padding to a 32-bit boundary
        start += 2
    end = start
    while exe_bytes[end:end + 2] != b"\0\0":
        end += 2
    return exe_bytes[start:end].decode("utf-16-le")


def pe_header(exe_bytes):
    """The fields of the PE optional header that say which system the program is for."""
    header = struct.unpack_from("<I", exe_bytes, 0x3C)[0]
    if exe_bytes[header:header + 4] != b"PE\0\0":
        raise AssertionError("no PE signature")
    optional = header + 24
    magic, = struct.unpack_from("<H", exe_bytes, optional)
    os_version = struct.unpack_from("<HH", exe_bytes, optional + 40)
    subsystem_version = struct.unpack_from("<HH", exe_bytes, optional + 48)
    subsystem, characteristics = struct.unpack_from("<HH", exe_bytes, optional + 68)
    return magic, os_version, subsystem_version, subsystem, characteristics


def crlf_only(data):
    """True when every line of the text ends in CR LF, the last one included."""
    return data.endswith(b"\r\n") and data.count(b"\n") == data.count(b"\r\n") == data.count(b"\r")


class WindowsZip(unittest.TestCase):
    def test_one_folder_with_program_web_folder_and_texts(self):
        with zipfile.ZipFile(ZIP) as archive:
            names = archive.namelist()
            self.assertEqual({name.split("/")[0] for name in names}, {NAME})
            files = {name[len(NAME) + 1:]: archive.read(name) for name in names
                     if not name.endswith("/")}
        self.assertEqual(
            {name for name in files if not name.startswith("webapp/")},
            {"ostrel-gmc.exe", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"})
        self.assertEqual({name[len("webapp/"):]: data for name, data in files.items()
                          if name.startswith("webapp/")}, files_under(WEBAPP))
        readme = files["README.txt"].decode()
        for text in ("Extract the folder first", "choose Exit", "webapp folder", VERSION):
            self.assertIn(text, readme)
        for text in ("certutil -hashfile " + ZIP.name + " SHA256", "Get-FileHash " + ZIP.name,
                     CHECKSUMS.name, "Windows protected your PC", "More info", "Run anyway",
                     "Unblock", "administrator"):
            self.assertIn(text, readme)
        self.assertIn(b"Copyright (c) 2026 Ostrel", files["LICENSE.txt"])
        notices = files["THIRD-PARTY-NOTICES.txt"].decode()
        for text in ("mingw-w64", "winpthreads", "GCC RUNTIME LIBRARY EXCEPTION", "Boost Software"):
            self.assertIn(text, notices)

    def test_texts_have_windows_line_ends_and_their_sources_words(self):
        with zipfile.ZipFile(ZIP) as archive:
            texts = {name: archive.read(NAME + "/" + name)
                     for name in ("README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt")}
        for name, data in texts.items():
            with self.subTest(name):
                self.assertTrue(crlf_only(data))
        sources = {"LICENSE.txt": ROOT / "LICENSE",
                   "THIRD-PARTY-NOTICES.txt": ROOT / "packaging" / "THIRD-PARTY-NOTICES.txt"}
        for name, source in sources.items():
            with self.subTest(name):
                self.assertEqual(texts[name], source.read_bytes().replace(b"\n", b"\r\n"))

    def test_checksum_file_holds_the_sha256_of_the_zip_and_the_msi(self):
        expected = "".join("%s  %s\n" % (hashlib.sha256(path.read_bytes()).hexdigest(), path.name)
                           for path in (ZIP, MSI))
        self.assertEqual(CHECKSUMS.read_text(), expected)

    def test_program_header_says_windows_7_terminal_server_aware_gui(self):
        with zipfile.ZipFile(ZIP) as archive:
            exe = archive.read(NAME + "/ostrel-gmc.exe")
        magic, os_version, subsystem_version, subsystem, characteristics = pe_header(exe)
        self.assertEqual((magic, os_version, subsystem_version, subsystem),
                         (0x20B, (6, 1), (6, 1), 2))  # PE32+, Windows 6.1, the GUI subsystem
        # TERMINAL_SERVER_AWARE, NX_COMPAT, DYNAMIC_BASE, HIGH_ENTROPY_VA
        for flag in (0x8000, 0x100, 0x40, 0x20):
            self.assertTrue(characteristics & flag, hex(flag))
        self.assertIn(b"<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                      b"true</longPathAware>", exe)

    def test_version_resource_carries_the_project_version_and_the_maker(self):
        with zipfile.ZipFile(ZIP) as archive:
            exe = archive.read(NAME + "/ostrel-gmc.exe")
        expected = {"CompanyName": "Ostrel", "LegalCopyright": "Copyright (c) 2026 Ostrel",
                    "ProductName": "Ostrel GM Counter", "ProductVersion": VERSION,
                    "FileVersion": VERSION + ".0", "OriginalFilename": "ostrel-gmc.exe"}
        self.assertEqual({key: version_string(exe, key) for key in expected}, expected)

    def test_hardened_with_the_stack_protector_linked_in_and_only_system_imports(self):
        work = pathlib.Path(tempfile.mkdtemp(prefix="gmc-zip-"))
        self.addCleanup(shutil.rmtree, work, True)
        with zipfile.ZipFile(ZIP) as archive:
            exe = pathlib.Path(archive.extract(NAME + "/ostrel-gmc.exe", work))
        headers = run(["x86_64-w64-mingw32-objdump", "-p", exe]).stdout
        characteristics = headers.split("DllCharacteristics", 1)[1].split("\n\n", 1)[0].split()
        for flag in ("HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"):
            self.assertIn(flag, characteristics)
        imports = {name.upper() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertTrue(imports)
        self.assertLessEqual(imports, WINDOWS_SYSTEM_DLLS)
        # libssp's report, there only when its runtime was linked into the program.
        self.assertIn(b"*** stack smashing detected ***", exe.read_bytes())

    def test_packaging_says_that_nothing_was_signed(self):
        self.assertIn("No OSTREL_GMC_SIGN_CERT given: the program and the MSI are not signed.",
                      PACKAGING_OUTPUT)


# Each Debian package's build preset and what runs its program here: this machine's own directly,
# the ARM ones under qemu-user, whose library root is this machine's: multiarch puts each
# architecture's dynamic loader and libraries beside this machine's own.
NATIVE_ARCH = run(["dpkg", "--print-architecture"]).stdout.strip()
ARCHITECTURES = {"arm64": ("linux-arm64", ["env", "QEMU_LD_PREFIX=/", "qemu-aarch64"]),
                 "armhf": ("linux-armhf", ["env", "QEMU_LD_PREFIX=/", "qemu-arm"]),
                 NATIVE_ARCH: ("linux", [])}
# A range that only a program reading files by 64-bit offsets serves: past 4 GiB in a sparse file.
BIG_FILE_SIZE = 5 << 30
MARKER_OFFSET = (4 << 30) + 4096
MARKER = b"past four GiB\n"


def deb(arch):
    return DIST / ("ostrel-gmc_%s_%s.deb" % (VERSION, arch))


class DebianPackage:
    """The checks of one architecture's package; each architecture's class sets ARCH."""

    ARCH = None

    def setUp(self):
        self.deb = deb(self.ARCH)
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="gmc-deb-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        run(["dpkg-deb", "-x", self.deb, self.root])
        self.preset, runner = ARCHITECTURES[self.ARCH]
        self.program = runner + [str(self.root / "usr/bin/ostrel-gmc")]

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_runs_from_the_unpacked_root_on_its_own_web_folder(self):
        self.assertTrue(os.path.islink(self.root / "usr/bin/ostrel-gmc"))
        web = self.root / "usr/lib/ostrel-gmc/webapp"
        self.assertEqual(files_under(web), files_under(WEBAPP))
        with open(web / "big.bin", "wb") as big:
            big.truncate(BIG_FILE_SIZE)
            big.seek(MARKER_OFFSET)
            big.write(MARKER)
        sandbox = support.Sandbox()
        self.addCleanup(sandbox.remove)
        self.assertFalse(support.port_accepts(), "something already listens on 8012")
        program = support.Program(sandbox, program=self.program)
        self.addCleanup(program.stop)
        program.wait_serving()

        root = support.get("/")
        self.assertEqual((root.status, root.header("Location")), (302, "/gmc.html"))
        page = support.get("/gmc.html")
        self.assertEqual((page.status, page.body), (200, (WEBAPP / "gmc.html").read_bytes()))
        last = MARKER_OFFSET + len(MARKER) - 1
        part = support.get("/big.bin", extra="Range: bytes=%d-%d\r\n" % (MARKER_OFFSET, last))
        self.assertEqual((part.status, part.header("Content-Range"), part.body),
                         (206, "bytes %d-%d/%d" % (MARKER_OFFSET, last, BIG_FILE_SIZE), MARKER))
        names = sorted(os.listdir(WEBAPP / "img"))
        self.assertEqual(support.get("/img/").body, ("<pre>\n%s</pre>\n" % "".join(
            '<a href="%s">%s</a>\n' % (name, name) for name in names)).encode())
        self.assertEqual(program.stop(), (0, support.NO_DESKTOP_LINE))

    def test_dependencies_come_from_the_binary(self):
        depends = self.field("Depends")
        for library in ("libc6 (>=", "libstdc++6 (>=", "libgcc-s1 (>=", "libsystemd0 (>=",
                        "zlib1g (>="):
            self.assertIn(library, depends)
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), self.ARCH)
        self.assertEqual(self.field("Recommends"), "xdg-utils, zenity | kdialog")

    def test_desktop_entry_icons_and_man_page(self):
        entry = self.root / "usr/share/applications/ostrel-gmc.desktop"
        result = run(["desktop-file-validate", entry], check=False)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        icons = {path.parent.parent.name
                 for path in (self.root / "usr/share/icons/hicolor").glob("*/apps/ostrel-gmc.png")}
        self.assertEqual(icons, {"%dx%d" % (side, side) for side in (16, 22, 24, 32, 48, 64, 128, 256)})
        page = run(["man", "-l", self.root / "usr/share/man/man1/ostrel-gmc.1.gz"],
                   env=dict(os.environ, MANWIDTH="100")).stdout
        self.assertIn("OSTREL_GMC_WEBROOT", page)
        # The Quit action asks the running copy over the session bus (tests/linux checks that it
        # ends the program).
        text = entry.read_text()
        self.assertIn("\nActions=Quit;\n", text)
        self.assertIn("\n[Desktop Action Quit]\nName=Quit\nExec=dbus-send --session ", text)
        # The scalable icon is the same drawing as the pictures, as an SVG document.
        scalable = self.root / "usr/share/icons/hicolor/scalable/apps/ostrel-gmc.svg"
        self.assertEqual(ElementTree.parse(scalable).getroot().tag, "{http://www.w3.org/2000/svg}svg")
        # What a Linux user reads first says how to reach the board's serial port.
        readme = (self.root / "usr/share/doc/ostrel-gmc/README.Debian").read_text()
        for text in (readme, " ".join(page.split())):
            for words in ("ls -l /dev/ttyUSB0 /dev/ttyACM0", "sudo usermod -aG dialout $USER",
                          "log out and in", "CH340", "brltty"):
                self.assertIn(words, text)

    def test_catalogue_entry_validates_and_launches_the_desktop_entry(self):
        metainfo = self.root / "usr/share/metainfo/example.ostrel.gmcounter.metainfo.xml"
        result = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo], check=False)
        # The maker's placeholder domain is one that no registry lists: that note alone is left.
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(re.findall(r"^\w: \S+: (\S+)", result.stdout, re.MULTILINE),
                         ["cid-maybe-not-rdns"])
        component = ElementTree.parse(metainfo).getroot()
        launchable = component.find("launchable").text
        self.assertTrue((self.root / "usr/share/applications" / launchable).is_file())
        self.assertEqual((component.find("name").text, component.find("releases/release").get("version")),
                         ("Ostrel GM Counter", VERSION))

    def test_lintian_finds_no_error_or_warning(self):
        result = run(["lintian", "--fail-on", "error,warning", self.deb], check=False)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_program_built_with_debians_hardening(self):
        # Debian 12's own C start files carry no control-flow marking, so no program linked here
        # gets one, however it was compiled: that check alone is left out.
        result = run(["hardening-check", "--nocfprotection",
                      self.root / "usr/lib/ostrel-gmc/ostrel-gmc"], check=False)
        self.assertEqual(result.returncode, 0, result.stdout)
        tags = run(["lintian", "-EvIL", "+pedantic", self.deb], check=False).stdout
        self.assertEqual(re.findall(r"^\w: ostrel-gmc: (hardening-\S+)", tags, re.MULTILINE), [])

    def test_tray_item_menu_and_exit_on_a_private_bus(self):
        # The Linux desktop test's own checks, on the packaged program, in Debian's Python, which has
        # the D-Bus bindings: an installed copy of its build, whose menu names the online host that
        # build was given.
        build = ROOT / "build" / self.preset
        host = re.search(r"^OSTREL_ONLINE_HOST:STRING=(.*)$", (build / "CMakeCache.txt").read_text(),
                         re.MULTILINE).group(1)
        result = run(["/usr/bin/python3", ROOT / "tests/linux/test_tray_desktop.py", "--program"]
                     + self.program + ["--installed-from", build, "--online-host", host,
                                       "--version", VERSION, "-k",
                                       "test_item_picture", "-k", "test_links"],
                     check=False, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("Ran 2 tests", result.stdout)


class NativeDebianPackage(DebianPackage, unittest.TestCase):
    ARCH = NATIVE_ARCH


class Arm64DebianPackage(DebianPackage, unittest.TestCase):
    ARCH = "arm64"


class ArmhfDebianPackage(DebianPackage, unittest.TestCase):
    ARCH = "armhf"


REG_VALUE = re.compile(r"^ {4}(\S+) {4}REG_\w+ {4}(.*)$", re.MULTILINE)


class Wine:
    """A Wine prefix of the MSI tests' own, with winebrowser opening nothing."""

    def __init__(self):
        self.env = dict(os.environ, WINEPREFIX=str(WORK / "wineprefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("OSTREL_GMC_WEBROOT", None)
        self.drive = WORK / "wineprefix" / "drive_c"
        # A wineserver started outside this network namespace would make the sockets there.
        self.stop()
        # A fresh prefix each time: a run cut short must not leave an installed copy for the next.
        shutil.rmtree(WORK / "wineprefix", ignore_errors=True)
        run(["wineboot", "--init"], env=self.env, timeout=300)
        self.wine("reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers", "/d",
                  "/bin/true", "/f")

    def wine(self, *arguments, check=True):
        return run(["wine"] + list(arguments), check=check, env=self.env, timeout=300)

    def start(self, program):
        return subprocess.Popen(["wine", program], env=self.env, cwd=str(self.drive),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def stop(self):
        run(["wineserver", "-k"], check=False, env=self.env)

    def uninstall_entries(self):
        """The values of each uninstall entry named Ostrel GM Counter."""
        output = self.wine("reg", "query",
                           r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall", "/s").stdout
        entries = []
        for key in output.replace("\r", "").split("\n\n"):
            values = dict(REG_VALUE.findall(key))
            if values.get("DisplayName") == "Ostrel GM Counter":
                entries.append(values)
        return entries


def msi_table(table):
    rows = run(["msiinfo", "export", MSI, table]).stdout.splitlines()[3:]
    return [row.split("\t") for row in rows]


class WindowsInstaller(unittest.TestCase):
    def test_upgrade_code_is_fixed_and_older_versions_are_replaced(self):
        upgrades = {row[-1]: row for row in msi_table("Upgrade")}
        self.assertEqual(upgrades["WIX_UPGRADE_DETECTED"][:3], [UPGRADE_CODE, "", VERSION])
        sequence = [row[0] for row in msi_table("InstallExecuteSequence")]
        self.assertIn("RemoveExistingProducts", sequence)
        properties = dict(row[:2] for row in msi_table("Property"))
        self.assertEqual((properties["ALLUSERS"], properties["ProductVersion"]), ("1", VERSION))

    def test_plain_shortcut_no_modify_or_repair_install_location_and_file_version(self):
        # An advertised shortcut names a feature as its target; a plain one names the file.
        shortcuts = {row[0]: row for row in msi_table("Shortcut")}
        self.assertEqual(shortcuts["StartMenuShortcut"][4], "[#ProgramExe]")
        properties = dict(row[:2] for row in msi_table("Property"))
        self.assertEqual((properties["ARPNOMODIFY"], properties["ARPNOREPAIR"]), ("1", "1"))
        # Type 51 sets a property; it runs once CostFinalize has settled INSTALLDIR.
        actions = {row[0]: row for row in msi_table("CustomAction")}
        self.assertEqual(actions["SetInstallLocation"][1:4],
                         ["51", "ARPINSTALLLOCATION", "[INSTALLDIR]"])
        sequence = {row[0]: int(row[2]) for row in msi_table("InstallExecuteSequence")}
        self.assertLess(sequence["CostFinalize"], sequence["SetInstallLocation"])
        self.assertLess(sequence["SetInstallLocation"], sequence["RegisterProduct"])
        files = {row[0]: row for row in msi_table("File")}
        with zipfile.ZipFile(ZIP) as archive:
            exe = archive.read(NAME + "/ostrel-gmc.exe")
        self.assertEqual(files["ProgramExe"][4], version_string(exe, "FileVersion"))

    def test_install_run_and_remove_under_wine(self):
        wine = Wine()
        self.addCleanup(wine.stop)
        folder = wine.drive / "Program Files" / "Ostrel GM Counter"
        windows_msi = "Z:" + str(MSI).replace("/", "\\")
        wine.wine("msiexec", "/i", windows_msi, "/qn")
        self.addCleanup(wine.wine, "msiexec", "/x", windows_msi, "/qn", check=False)

        self.assertEqual(files_under(folder / "webapp"), files_under(WEBAPP))
        self.assertTrue((folder / "ostrel-gmc.exe").is_file())
        self.assertEqual(len(list(wine.drive.rglob("Ostrel GM Counter.lnk"))), 1)
        entries = wine.uninstall_entries()
        self.assertEqual([entry.get("DisplayVersion") for entry in entries], [VERSION])
        self.assertEqual(entries[0].get("InstallLocation"), "C:\\Program Files\\Ostrel GM Counter\\")
        self.assertEqual((entries[0].get("NoModify"), entries[0].get("NoRepair")), ("0x1", "0x1"))

        self.assertFalse(support.port_accepts(), "something already listens on 8012")
        program = wine.start(r"C:\Program Files\Ostrel GM Counter\ostrel-gmc.exe")
        try:
            support.wait_until(lambda: support.port_accepts() or program.poll() is not None, 60,
                               "the installed program")
            self.assertEqual(support.get("/gmc.html").body, (WEBAPP / "gmc.html").read_bytes())
        finally:
            program.kill()
            program.wait()
            wine.stop()

        wine.wine("msiexec", "/x", windows_msi, "/qn")
        self.assertFalse(folder.exists())
        self.assertEqual(list(wine.drive.rglob("Ostrel GM Counter.lnk")), [])
        self.assertEqual(wine.uninstall_entries(), [])


class Signing(unittest.TestCase):
    """A throwaway self-signed code-signing certificate; its password lives only in a file."""

    PASSWORD = "throwaway-%d" % os.getpid()

    @classmethod
    def setUpClass(cls):
        cls.keys = pathlib.Path(tempfile.mkdtemp(prefix="gmc-sign-"))
        keys = cls.keys
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", "/CN=Ostrel GM Counter test signing", "-keyout", keys / "key.pem",
             "-out", keys / "cert.pem", "-addext", "keyUsage=critical,digitalSignature",
             "-addext", "extendedKeyUsage=codeSigning"])
        (keys / "password").write_text(cls.PASSWORD)
        (keys / "wrong").write_text("not-" + cls.PASSWORD)
        run(["openssl", "pkcs12", "-export", "-inkey", keys / "key.pem", "-in", keys / "cert.pem",
             "-out", keys / "cert.p12", "-passout", "file:%s" % (keys / "password")])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.keys, ignore_errors=True)

    def release(self, output, password_file):
        environment = dict(os.environ, OSTREL_GMC_SIGN_CERT=str(self.keys / "cert.p12"),
                           OSTREL_GMC_SIGN_PASS_FILE=str(password_file))
        shutil.rmtree(output, ignore_errors=True)
        result = run([ROOT / "tools" / "windows-release", output], check=False, env=environment,
                     timeout=600)
        self.assertNotIn(self.PASSWORD, result.stdout)
        return result

    def verify(self, path):
        return run(["osslsigncode", "verify", "-CAfile", self.keys / "cert.pem", "-in", path],
                   check=False)

    def test_program_and_msi_carry_valid_signatures(self):
        output = WORK / "signed"
        result = self.release(output, self.keys / "password")
        self.assertEqual(result.returncode, 0, result.stdout)
        unpacked = output / "unpacked"
        with zipfile.ZipFile(output / ZIP.name) as archive:
            archive.extractall(unpacked)
        run(["msiextract", "-C", unpacked / "msi", output / MSI.name])
        programs = [unpacked / NAME / "ostrel-gmc.exe"]
        programs += list((unpacked / "msi").rglob("ostrel-gmc.exe"))
        self.assertEqual(len(programs), 2)
        for path in programs + [output / MSI.name]:
            verified = self.verify(path)
            self.assertEqual(verified.returncode, 0, verified.stdout)
            self.assertIn("Signature verification: ok", verified.stdout)
        # The check itself refuses what is not signed.
        self.assertNotEqual(self.verify(DIST / MSI.name).returncode, 0)

    def test_wrong_password_fails_clearly_and_leaves_nothing(self):
        output = WORK / "wrong-password"
        result = self.release(output, self.keys / "wrong")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Signing ostrel-gmc.exe failed", result.stdout)
        self.assertIn("Wrong password?", result.stdout)
        self.assertEqual(list(output.glob("*")) if output.exists() else [], [])


class Reproducible(unittest.TestCase):
    def test_a_second_clean_build_in_another_folder_gives_the_program_that_ships(self):
        again = WORK / "windows-again"
        shutil.rmtree(again, ignore_errors=True)
        run(["cmake", "--preset", "windows", "-B", again, "-DOSTREL_TESTS=OFF"], cwd=ROOT)
        run(["cmake", "--build", again, "--target", "ostrel-gmc", "-j", str(os.cpu_count())],
            timeout=1200)
        with zipfile.ZipFile(ZIP) as archive:
            shipped = archive.read(NAME + "/ostrel-gmc.exe")
        self.assertEqual(hashlib.sha256((again / "ostrel-gmc.exe").read_bytes()).hexdigest(),
                         hashlib.sha256(shipped).hexdigest())


if __name__ == "__main__":
    unittest.main(verbosity=2)
