#!/usr/bin/env ruby
# frozen_string_literal: true

# Collects a small diagnostic report for a connection problem: the operating system, the
# desktop session and the toolkit settings that decide whether the tray icon, the hotkeys and
# the credential store can work, and the application's in-app log. It writes the report to
# the user's cache directory and prints its path; it sends nothing anywhere and opens no
# network connection. It reads no preferences, no credentials and no bridge data, and it
# copies only the environment variables named below, never the whole environment.
#
#   send_debug.rb [--qt-version <version>] [--log <file with the in-app log>]
#
# The application masks its key in the log before handing it over; any request path that
# still carries a key-like user name is masked here once more.

require 'etc'
require 'fileutils'
require 'open3'
require 'time'

options = {}
args = ARGV.dup
until args.empty?
  flag = args.shift
  case flag
  when '--qt-version' then options[:qt] = args.shift
  when '--log' then options[:log] = args.shift
  end
end

def read_os_release
  %w[/etc/os-release /usr/lib/os-release].each do |path|
    next unless File.readable?(path)

    fields = {}
    File.foreach(path) do |line|
      key, value = line.strip.split('=', 2)
      next if key.nil? || value.nil? || key.start_with?('#')

      fields[key] = value.delete_prefix('"').delete_suffix('"')
    end
    return fields['PRETTY_NAME'] || fields['NAME']
  end
  nil
end

# Runs a local command with a bounded wait; nil when it is missing or fails.
def local_command(*argv)
  output, status = Open3.capture2e(*argv)
  status.success? ? output.strip : nil
rescue SystemCallError
  nil
end

# Whether a well-known name has an owner on the session bus (local D-Bus only).
def session_bus_has(name)
  return 'no session bus' if ENV['DBUS_SESSION_BUS_ADDRESS'].to_s.empty? && !File.exist?("/run/user/#{Process.uid}/bus")

  reply = local_command('timeout', '3', 'dbus-send', '--session', '--print-reply',
                        '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
                        'org.freedesktop.DBus.NameHasOwner', "string:#{name}")
  return 'unknown' if reply.nil?

  reply.include?('boolean true') ? 'yes' : 'no'
end

def masked(line)
  line.gsub(%r{api/[A-Za-z0-9_-]{8,}}, 'api/********')
end

def in_app_log(path)
  return ['  (not given)'] if path.nil?
  return ['  (unreadable)'] unless File.readable?(path)

  File.readlines(path, chomp: true).map { |line| "  #{masked(line)}" }
end

ENVIRONMENT = %w[
  XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION
  QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
  GDK_BACKEND LANG LC_ALL
].freeze

lines = []
lines << 'Lanterly diagnostic report'
lines << "Created: #{Time.now.utc.iso8601}"
lines << ''
lines << "Operating system: #{read_os_release || 'unknown'}"
lines << "Kernel: #{local_command('uname', '-srm') || 'unknown'}"
lines << "Ruby: #{RUBY_VERSION}"
lines << "Qt: #{options[:qt] || 'unknown'}"
desktop = ENV['XDG_CURRENT_DESKTOP'].to_s
desktop = ENV['DESKTOP_SESSION'].to_s if desktop.empty?
lines << "Desktop: #{desktop.empty? ? 'unknown' : desktop}"
lines << ''
lines << 'Session'
lines << "  X11 display: #{ENV['DISPLAY'].to_s.empty? ? 'none' : 'present'}"
lines << "  Wayland display: #{ENV['WAYLAND_DISPLAY'].to_s.empty? ? 'none' : 'present'}"
ENVIRONMENT.each { |name| lines << "  #{name}=#{ENV.fetch(name, '')}" }
lines << ''
lines << 'Desktop services on the session bus'
{
  'Tray host (StatusNotifierWatcher)' => 'org.kde.StatusNotifierWatcher',
  'Credential store (Secret Service)' => 'org.freedesktop.secrets',
  'KWallet' => 'org.kde.kwalletd6',
  'KWallet (older)' => 'org.kde.kwalletd5',
  'Global shortcuts portal' => 'org.freedesktop.portal.Desktop'
}.each { |label, name| lines << "  #{label}: #{session_bus_has(name)}" }
lines << ''
lines << 'In-app log'
lines.concat(in_app_log(options[:log]))

cache_home = ENV['XDG_CACHE_HOME'].to_s
cache_home = File.join(Dir.home, '.cache') if cache_home.empty? || !cache_home.start_with?('/')
directory = File.join(cache_home, 'lanterly')
FileUtils.mkdir_p(directory, mode: 0o700)
path = File.join(directory, "debug-report-#{Time.now.strftime('%Y%m%d-%H%M%S')}.txt")
File.open(path, 'w', 0o600) { |file| file.puts(lines) }
puts path
