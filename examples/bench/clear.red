;redcode-94
;name    Broom
;author  The Zun developers
; A core clear: it wipes the core word after word with empty DAT words, from
; the word past its own code all the way round to the word before it, then
; waits. A program that sits anywhere outside the clear's own words is wiped
; out within one lap; one that keeps moving may escape it.

        ORG    start
ptr     DAT    #0, #last-ptr     ; the next word to wipe
start   MOV.I  bomb, >ptr        ; wipe it, and the pointer moves on
        DJN.B  start, #CORESIZE-(last-ptr)
wait    JMP    wait              ; the lap is done
bomb    DAT    #0, #0
last
