#!/usr/bin/env python3
"""A TCP relay on this machine that holds every piece of data for a delay
before it passes it on, each way, as a network with that latency does: for
the share benchmark, between sshfs and an sshd on a loopback port.

usage: latency-relay.py LISTEN_PORT TARGET_PORT DELAY_MS
"""
import asyncio
import sys


async def carry(reader, writer, delay):
    """Passes what `reader` gets on to `writer`, each piece `delay` later."""
    loop = asyncio.get_running_loop()
    pieces = asyncio.Queue()

    async def pass_on():
        while True:
            due, data = await pieces.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(data)
            await writer.drain()

    passing = asyncio.create_task(pass_on())
    try:
        while True:
            data = await reader.read(65536)
            pieces.put_nowait((loop.time() + delay, data))
            if not data:
                break
        await passing
    except OSError:  # the other end went away, as a probe for the port does
        passing.cancel()


async def relay(client_reader, client_writer, target_port, delay):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(carry(client_reader, server_writer, delay),
                         carry(server_reader, client_writer, delay))
    client_writer.close()
    server_writer.close()


async def main(listen_port, target_port, delay):
    server = await asyncio.start_server(
        lambda r, w: relay(r, w, target_port, delay), "127.0.0.1", listen_port)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    asyncio.run(main(int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]) / 1000.0))
